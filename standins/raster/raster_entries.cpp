/*
 * Puts a table of live devices behind plain C functions and serves those functions by ordinal. A
 * create call builds a RasterDevice, registers it under its own address and returns that address
 * as the handle. Page, band and drawing calls go through OnDevice, which looks the handle up, runs
 * one device method and turns refusals and exceptions into result codes. Destroy takes the entry
 * out again. One mutex guards the table, the host callbacks and the log, and it is free again
 * before a device method runs.
 */
#include "standins/raster/raster_entries.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "render/contract/raster_contract.h"
#include "standins/kxapi/call_log.h"
#include "standins/raster/raster_device.h"

namespace vrx::standin::raster {
namespace {

namespace ordinal = contract::ordinal;
using contract::BrushState;
using contract::CreateParams;
using contract::GlyphMask;
using contract::ImageBlit;
using contract::PenState;
using contract::Point32;
using contract::RasterSize;
using contract::RectL;

// Copies the value, because the buffer getenv returns may change with a later environment call.
// Unset gives nullopt, which callers can tell from an empty string.
std::optional<std::string> ReadVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Opens and closes the file for each line, so a line is handed to the system before the call
// returns. Binary mode keeps the newline a single byte on Windows too. If the file can't be
// opened, the line is dropped silently.
void AppendLine(const std::string& path, std::string_view line) {
  if (FILE* file = std::fopen(path.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fputc('\n', file);
    std::fclose(file);
  }
}

// Not recursive: Variable, Log and Find each take it, so none of them may be called while it is
// held. Host callbacks run under it and must not call back into these entries.
std::mutex g_mutex;  // the host, the device table and the log file
RasterHost g_host{ReadVariable, AppendLine};
// Null until a device is first registered. Each key is the address of the device its own value
// owns, so erasing an entry without moving the value out deletes the device.
std::unordered_map<const void*, std::unique_ptr<RasterDevice>>* g_devices = nullptr;

std::optional<std::string> Variable(const char* name) {
  std::lock_guard lock(g_mutex);
  return g_host.read_variable(name);
}

// Calls the host directly instead of through Variable, which would lock the mutex a second time.
// Path lookup and append share one lock, so lines from several threads don't mix. With the path
// unset or empty the line is discarded.
void Log(const std::string& line) {
  std::lock_guard lock(g_mutex);
  const auto path = g_host.read_variable(kLogVariable);
  if (path && !path->empty()) g_host.append_line(*path, line);
}

// An unset variable is nullopt and equals no name. The match is exact and covers the whole value:
// "band" fails StartBand alone, while "Band" or "band,create" fails nothing.
bool Misbehaves(std::string_view call) { return Variable(kMisbehaveVariable) == call; }

void LogRefused(const char* call, const char* why, int result) {
  Log(kxsim::LogLine("Refused").Add("call", call).Add("reason", why).Add("result", result).text());
}

// The handle serves purely as a key and is not dereferenced, so any pointer value may be passed.
// The lock ends with the lookup; holding it during the device call would deadlock as soon as the
// device logged through Log.
RasterDevice* Find(void* handle) {
  if (!handle) return nullptr;
  std::lock_guard lock(g_mutex);
  if (!g_devices) return nullptr;
  const auto found = g_devices->find(handle);
  return found == g_devices->end() ? nullptr : found->second.get();
}

// Runs |call| on the device behind |handle|; an unknown handle or an
// exception is refused, never followed.
template <typename Call>
int OnDevice(const char* name, void* handle, Call&& call) {
  RasterDevice* device = Find(handle);
  if (!device) {
    LogRefused(name, handle ? "unknown device" : "null device", kBadArgument);
    return kBadArgument;
  }
  // Entries are called through C function pointers, so an exception from the device must stop
  // here. Whatever its type, it is reported as kNoMemory; a normal result is passed on unchanged.
  try {
    return call(*device);
  } catch (...) {
    LogRefused(name, "out of memory", kNoMemory);
    return kNoMemory;
  }
}

}  // namespace

// Each null member falls back to its own default, so a default-constructed RasterHost restores
// both. The change applies from the next read or log line, as no variable is cached.
void SetRasterHost(const RasterHost& host) {
  std::lock_guard lock(g_mutex);
  g_host.read_variable = host.read_variable ? host.read_variable : ReadVariable;
  g_host.append_line = host.append_line ? host.append_line : AppendLine;
}

}  // namespace vrx::standin::raster

using namespace vrx::standin::raster;

extern "C" {

// Failure reaches the caller as a null handle; the cause is found in the log line's reason. Both
// pointers may be null here: they go to Create as they are, and the log line adds just the fields
// of those present.
void* VrxRasterCreateDevice(const CreateParams* params, const RasterSize* size) {
  if (Misbehaves("create")) {
    LogRefused("CreateDevice", "misbehaving", kBadState);
    return nullptr;
  }
  std::string why;
  std::unique_ptr<RasterDevice> device;
  try {
    device = RasterDevice::Create(params, size, &why);
  } catch (...) {
    // The device is still null at this point, so an exception joins the ordinary refusal path
    // below and is told apart by its reason alone.
    why = "out of memory";
  }
  vrx::kxsim::LogLine line("CreateDevice");
  if (size) line.Add("width", size->width).Add("height", size->height).Add("unit", size->band_unit);
  if (params) line.Add("bpp", params->bytes_per_pixel).AddHex32("variant", params->output_variant).Add("dpi", params->dpi_x);
  line.Add("result", device ? kOk : kBadArgument);
  if (!device) {
    line.Add("reason", why);
    Log(line.text());
    return nullptr;
  }
  Log(line.text());
  // Lets the device write through the same Log, and so under the same mutex and to the same file
  // as the entries.
  device->SetLog(Log);
  // Taken before the move below, after which device.get() would be null.
  void* handle = device.get();
  try {
    // Locked this late because the Log calls above need the mutex themselves.
    std::lock_guard lock(g_mutex);
    if (!g_devices) g_devices = new std::unordered_map<const void*, std::unique_ptr<RasterDevice>>;
    g_devices->emplace(handle, std::move(device));
  } catch (...) {
    return nullptr;
  }
  return handle;
}

// The misbehaving case returns before the table is touched, so the device stays registered and its
// handle keeps working.
int VrxRasterDestroyDevice(void* handle, void* /*reserved*/) {
  if (Misbehaves("destroy")) {
    LogRefused("DestroyDevice", "misbehaving", kBadState);
    return kBadState;
  }
  // Declared outside the locked block, so the device is destroyed on return, after the mutex is
  // released and the log line written. Its destructor may therefore log without a deadlock.
  std::unique_ptr<RasterDevice> device;
  {
    std::lock_guard lock(g_mutex);
    if (g_devices && handle) {
      const auto found = g_devices->find(handle);
      if (found != g_devices->end()) {
        device = std::move(found->second);
        g_devices->erase(found);
      }
    }
  }
  // Ownership moved out of the table is the proof of success; a null handle and one not in the
  // table both leave the pointer empty and differ in the logged reason.
  const int result = device ? kOk : kBadArgument;
  vrx::kxsim::LogLine line("DestroyDevice");
  line.Add("result", result);
  if (!device) line.Add("reason", handle ? "unknown device" : "null device");
  Log(line.text());
  return result;
}

// The only entry that returns its code unsigned, hence the cast of OnDevice's int. The misbehaving
// check comes before the lookup, so even a null handle then yields kBadState.
uint32_t VrxRasterStartPage(uint32_t page_kind, void* handle) {
  if (Misbehaves("startpage")) {
    LogRefused("StartPage", "misbehaving", kBadState);
    return kBadState;
  }
  return static_cast<uint32_t>(OnDevice("StartPage", handle, [&](RasterDevice& d) { return d.StartPage(page_kind); }));
}

int VrxRasterEndPage(void* handle) {
  return OnDevice("EndPage", handle, [](RasterDevice& d) { return d.EndPage(); });
}

int VrxRasterAbortPage(void* handle, void* /*reserved*/) {
  return OnDevice("AbortPage", handle, [](RasterDevice& d) { return d.AbortPage(); });
}

// A misbehaving refusal never reaches the device, so its band state stays as it was.
int VrxRasterStartBand(uint32_t band_units, void* handle) {
  if (Misbehaves("band")) {
    LogRefused("StartBand", "misbehaving", kBadState);
    return kBadState;
  }
  return OnDevice("StartBand", handle, [&](RasterDevice& d) { return d.StartBand(band_units); });
}

int VrxRasterPrologue(uint32_t zero, void* handle) {
  return OnDevice("Prologue", handle, [&](RasterDevice& d) { return d.Prologue(zero); });
}

int VrxRasterBeginPath(void* handle) {
  return OnDevice("BeginPath", handle, [](RasterDevice& d) { return d.BeginPath(); });
}

// Points and count are handed on untouched, as are the pointers of the entries below; what is
// valid is decided in RasterDevice.
int VrxRasterAddPolyline(void* handle, const Point32* points, uint32_t count, uint32_t closed) {
  return OnDevice("AddPolyline", handle, [&](RasterDevice& d) { return d.AddPolyline(points, count, closed); });
}

int VrxRasterAddBeziers(void* handle, const Point32* points, uint32_t count) {
  return OnDevice("AddBeziers", handle, [&](RasterDevice& d) { return d.AddBeziers(points, count); });
}

int VrxRasterAddRectangle(void* handle, const RectL* rect) {
  return OnDevice("AddRectangle", handle, [&](RasterDevice& d) { return d.AddRectangle(rect); });
}

int VrxRasterAddEllipse(void* handle, const RectL* rect) {
  return OnDevice("AddEllipse", handle, [&](RasterDevice& d) { return d.AddEllipse(rect); });
}

int VrxRasterSetClipRect(void* handle, const RectL* rect) {
  return OnDevice("SetClipRect", handle, [&](RasterDevice& d) { return d.SetClipRect(rect); });
}

int VrxRasterSetPen(void* handle, const PenState* pen) {
  return OnDevice("SetPen", handle, [&](RasterDevice& d) { return d.SetPen(pen); });
}

int VrxRasterSetBrush(void* handle, const BrushState* brush) {
  return OnDevice("SetBrush", handle, [&](RasterDevice& d) { return d.SetBrush(brush); });
}

int VrxRasterSetRop2(void* handle, int32_t rop2) {
  return OnDevice("SetRop2", handle, [&](RasterDevice& d) { return d.SetRop2(rop2); });
}

int VrxRasterSetFillRule(void* handle, uint32_t rule) {
  return OnDevice("SetFillRule", handle, [&](RasterDevice& d) { return d.SetFillRule(rule); });
}

// The handle comes last here, as in StartPage, StartBand, Prologue, SetOrigin and SetScale, but
// first in the other entries with several drawing arguments. Keep each order, since Bind requires
// the contract's exact signature.
int VrxRasterSetTransform(const int32_t* matrix, void* handle) {
  return OnDevice("SetTransform", handle, [&](RasterDevice& d) { return d.SetTransform(matrix); });
}

int VrxRasterSetOrigin(int32_t x, int32_t y, void* handle) {
  return OnDevice("SetOrigin", handle, [&](RasterDevice& d) { return d.SetOrigin(x, y); });
}

int VrxRasterSetScale(double scale, void* handle) {
  return OnDevice("SetScale", handle, [&](RasterDevice& d) { return d.SetScale(scale); });
}

int VrxRasterPaintPath(void* handle, uint32_t no_fill, uint32_t mode) {
  return OnDevice("PaintPath", handle, [&](RasterDevice& d) { return d.PaintPath(no_fill, mode); });
}

int VrxRasterSaveState(void* handle) {
  return OnDevice("SaveState", handle, [](RasterDevice& d) { return d.SaveState(); });
}

int VrxRasterClipToPath(void* handle, uint32_t mode) {
  return OnDevice("ClipToPath", handle, [&](RasterDevice& d) { return d.ClipToPath(mode); });
}

int VrxRasterRestoreState(void* handle) {
  return OnDevice("RestoreState", handle, [](RasterDevice& d) { return d.RestoreState(); });
}

int VrxRasterDrawGlyph(void* handle, const GlyphMask* glyph) {
  return OnDevice("DrawGlyph", handle, [&](RasterDevice& d) { return d.DrawGlyph(glyph); });
}

int VrxRasterDrawImage(void* handle, const ImageBlit* image) {
  return OnDevice("DrawImage", handle, [&](RasterDevice& d) { return d.DrawImage(image, false); });
}

// Shares the device's DrawImage with the entry above; the flag selects the masked form, and the
// separate name keeps the two apart in refusal lines.
int VrxRasterDrawMaskedImage(void* handle, const ImageBlit* image) {
  return OnDevice("DrawMaskedImage", handle, [&](RasterDevice& d) { return d.DrawImage(image, true); });
}

}  // extern "C"

namespace vrx::standin::raster {
namespace {

// Each entry checked against the contract's function type.
struct Entry {
  uint16_t ordinal;
  // Untyped so that functions of different signatures fit one table. A caller must cast back to
  // the type given to Bind before calling, as RasterStandinFunction does with its Fn.
  const void* function;
};
// Fn is named explicitly, so a function whose signature differs from the contract fails to compile
// before the cast erases its type. Two functions of equal signature, such as BeginPath and
// SaveState, could still be swapped unnoticed.
template <typename Fn>
Entry Bind(uint16_t ordinal, Fn function) {
  return {ordinal, reinterpret_cast<const void*>(function)};
}

// Searched from the front with the first match winning, so the order is free but each ordinal
// should appear once.
const Entry kEntries[] = {
    Bind<contract::CreateDeviceFn>(ordinal::kCreateDevice, VrxRasterCreateDevice),
    Bind<contract::DestroyDeviceFn>(ordinal::kDestroyDevice, VrxRasterDestroyDevice),
    Bind<contract::StartPageFn>(ordinal::kStartPage, VrxRasterStartPage),
    Bind<contract::EndPageFn>(ordinal::kEndPage, VrxRasterEndPage),
    Bind<contract::AbortPageFn>(ordinal::kAbortPage, VrxRasterAbortPage),
    Bind<contract::StartBandFn>(ordinal::kStartBand, VrxRasterStartBand),
    Bind<contract::PrologueFn>(ordinal::kPrologue, VrxRasterPrologue),
    Bind<contract::BeginPathFn>(ordinal::kBeginPath, VrxRasterBeginPath),
    Bind<contract::AddPolylineFn>(ordinal::kAddPolyline, VrxRasterAddPolyline),
    Bind<contract::AddBeziersFn>(ordinal::kAddBeziers, VrxRasterAddBeziers),
    Bind<contract::AddRectangleFn>(ordinal::kAddRectangle, VrxRasterAddRectangle),
    Bind<contract::AddEllipseFn>(ordinal::kAddEllipse, VrxRasterAddEllipse),
    Bind<contract::SetClipRectFn>(ordinal::kSetClipRect, VrxRasterSetClipRect),
    Bind<contract::SetPenFn>(ordinal::kSetPen, VrxRasterSetPen),
    Bind<contract::SetBrushFn>(ordinal::kSetBrush, VrxRasterSetBrush),
    Bind<contract::SetRop2Fn>(ordinal::kSetRop2, VrxRasterSetRop2),
    Bind<contract::SetFillRuleFn>(ordinal::kSetFillRule, VrxRasterSetFillRule),
    Bind<contract::SetTransformFn>(ordinal::kSetTransform, VrxRasterSetTransform),
    Bind<contract::SetOriginFn>(ordinal::kSetOrigin, VrxRasterSetOrigin),
    Bind<contract::SetScaleFn>(ordinal::kSetScale, VrxRasterSetScale),
    Bind<contract::PaintPathFn>(ordinal::kPaintPath, VrxRasterPaintPath),
    Bind<contract::SaveStateFn>(ordinal::kSaveState, VrxRasterSaveState),
    Bind<contract::ClipToPathFn>(ordinal::kClipToPath, VrxRasterClipToPath),
    Bind<contract::RestoreStateFn>(ordinal::kRestoreState, VrxRasterRestoreState),
    Bind<contract::DrawGlyphFn>(ordinal::kDrawGlyph, VrxRasterDrawGlyph),
    Bind<contract::DrawImageFn>(ordinal::kDrawImage, VrxRasterDrawImage),
    Bind<contract::DrawImageFn>(ordinal::kDrawMaskedImage, VrxRasterDrawMaskedImage),
};

}  // namespace

const void* RasterStandinEntry(uint16_t ordinal) { return RasterStandinEntry(RasterVariant::kFull, ordinal); }

// Withheld ordinals are answered before the search, so all variants share one table. For example,
// kSetTransform gives null under kNoTransform but is found under kNoImage.
const void* RasterStandinEntry(RasterVariant variant, uint16_t ordinal) {
  // The parameter and the namespace alias are both called ordinal; before "::" the language looks
  // up namespaces and types, not variables, so the constants still resolve.
  if (variant == RasterVariant::kNoImage && (ordinal == ordinal::kDrawImage || ordinal == ordinal::kDrawMaskedImage)) {
    return nullptr;
  }
  if (variant == RasterVariant::kNoTransform && ordinal == ordinal::kSetTransform) return nullptr;
  for (const auto& entry : kEntries) {
    if (entry.ordinal == ordinal) return entry.function;
  }
  return nullptr;
}

}  // namespace vrx::standin::raster
