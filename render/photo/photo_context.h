// The photo correction of one page slot: when it is active (the page header's
// correction word, the job's flags and options), the slot's PhotoContext with
// the target resolution, the parameter record and the engine set up from it
// and the parameter file; the page's images grouped into units and measured;
// and each unit's images drawn band by band through their stage chain.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/photo/correction_parameters.h"
#include "render/photo/parameter_file.h"
#include "render/photo/photo_analysis.h"
#include "render/spool/page_objects.h"

namespace vrx::render::photo {

// Whether a slot looks at its page header's correction word: a colour
// transform (TransformFlags bits 3-5), banding or job flag 0x1000.
[[nodiscard]] bool PhotoCheckApplies(const void* job);
// The header's correction word (the i16 at 730 when the u32 at 720 is not
// zero, else the i16 at 724), bit 1 cleared without job flag 0x1000.
[[nodiscard]] std::int16_t CorrectionWord(std::span<const std::uint8_t> header, std::uint32_t job_flags);
// Word 2 or option 0x20.
[[nodiscard]] bool PhotoWanted(std::int16_t word, std::uint32_t job_options);
// ContextFlags: bit 1 in preview (job flag 0x400000), bit 2 with option 0x20.
[[nodiscard]] std::uint32_t ContextFlagsFor(const void* job);

// The correction engine: the record, the switches, the parameter file.
struct Engine {
  CorrectionParameters parameters;
  Switches switches;
  FileReference reference;
  bool has_reference = false;
  bool file_read = false;
  ParameterFile file;
  GammaPair gamma;
};

// Reads the parameter file named by a reference's path: kErrorNone with its
// bytes, or kErrorFileOpen / kErrorFileClose.
using FileLoader = std::function<int(std::vector<std::uint8_t>& bytes)>;

// Validates and copies |record|; with a reference, checks its first word and
// reads the file when its second and third words are not negative.
[[nodiscard]] int SetupEngine(const CorrectionParameters& record, const FileReference* reference,
                              const FileLoader& load, bool preview, Engine& engine);

struct PhotoContext {
  std::uint32_t target_resolution = 0;
  std::uint32_t context_flags = 0;
  Engine engine;
  std::vector<PageImage> images;
  std::vector<Unit> units;
  std::vector<std::unique_ptr<Measurement>> measurements;  // one per unit
  // Unit of each object of the slot's list (-1: none).
  std::vector<std::int32_t> unit_of_object;
};

// The slot's context for |job|: TargetResolution from ResolutionY, the
// context flags, the record and the engine. |ansi_path| is the parameter
// file's path in the ANSI code page (nullopt: none configured). Null with
// |error| set when the engine refuses.
[[nodiscard]] std::unique_ptr<PhotoContext> CreatePhotoContext(const void* job,
                                                              const std::optional<std::string>& ansi_path,
                                                              const FileLoader& load, int& error);

// Groups and measures the images of |objects|. kErrorNone, or an error when
// an image's record cannot be read.
[[nodiscard]] int AnalysePage(PhotoContext& context, spool::PageSpool& spool, const spool::ObjectList& objects);

// The image record (type 65, or 66 with its coverage plane enlarged by
// nearest neighbour) that draws page rows [band_top, band_bottom) of the
// image record |record| enlarged by |factor|: one row of the enlarged image
// per page row, the enlarged width across. nullopt with kErrorNone when the
// band misses the image or the image is not one the chain takes (it is then
// drawn as it is); nullopt with an error when producing it fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> EnlargedBandRecord(std::span<const std::uint8_t> record,
                                                                          int factor, int kernel_family,
                                                                          std::int32_t band_top,
                                                                          std::int32_t band_bottom, int& error);

}  // namespace vrx::render::photo
