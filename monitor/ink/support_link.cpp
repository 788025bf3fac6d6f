/*
 * Turns registry values into a support address and acts on it when the button is pressed.
 * LookupSupportAddress yields a text with a kind, and OnSupportButton takes that pair, may ask the
 * user, checks the scheme of a web address and hands the text to the shell. The kind ties the two
 * halves together: it decides whether the question and the scheme check apply, and which number
 * ends the failure text. Nothing is kept between calls, since registry, shell and message boxes
 * come from the caller.
 */
#include "monitor/ink/support_link.h"

namespace vrx {
namespace {

constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbYesNo = 0x4;
constexpr unsigned kMbIconQuestion = 0x20;
constexpr unsigned kMbIconExclamation = 0x30;
constexpr unsigned kMbRight = 0x80000;
constexpr unsigned kMbRtlReading = 0x100000;
constexpr int kIdYes = 6;

const std::wstring kFirstSubkey = L"E";

// |value| of the subkey "E", then of each subkey in enumeration order, until
// |accept| takes one.
std::wstring FirstValue(SupportRegistry& registry, const std::wstring& key, const std::wstring& value,
                        const std::function<bool(const std::wstring&)>& accept) {
  // A missing value, an empty one and one that |accept| refuses all become an empty string, so a
  // single empty() test moves the search on.
  const auto read = [&](const std::wstring& subkey) {
    const auto text = registry.ReadString(key + L"\\" + subkey, value);
    return text && !text->empty() && accept(*text) ? *text : std::wstring();
  };
  std::wstring text = read(kFirstSubkey);
  if (!text.empty()) return text;
  for (const std::wstring& subkey : registry.Subkeys(key)) {
    text = read(subkey);
    if (!text.empty()) return text;
  }
  return {};
}

// Text and caption share one set of flags, so a right-to-left caption alone turns the whole box:
// the result is 0 or 0x180000.
unsigned ReadingFlags(const std::wstring& text, const std::wstring& caption) {
  return NeedsRightToLeft(text) || NeedsRightToLeft(caption) ? kMbRtlReading | kMbRight : 0u;
}

std::wstring String(const SupportButtonContext& context, int id) {
  if (!context.strings) return {};
  return context.strings(id).value_or(std::wstring());
}

SupportOutcome ReportFailure(const SupportAddress& address, const SupportButtonContext& context) {
  if (context.boxes) {
    // A missing resource string still leaves the number, so the box then reads just " 3" or " 4".
    const std::wstring text =
        String(context, kIdsSupportOpenFailed) + (address.kind == kSupportKindFile ? L" 3" : L" 4");
    const std::wstring caption = String(context, kIdsSupportCaption);
    (void)context.boxes->Show(context.owner, text, caption, kMbOk | kMbIconExclamation | ReadingFlags(text, caption));
  }
  return SupportOutcome::kFailed;
}

}  // namespace

std::wstring SupportFileKey(const std::wstring& driver) { return L"software\\ORVEK\\" + driver + L" PSolver"; }
std::wstring SupportUrlKey(const std::wstring& driver) { return L"software\\ORVEK\\" + driver + L" TS_URL"; }

SupportAddress LookupSupportAddress(SupportRegistry& registry, const std::wstring& driver,
                                    const FileExists& file_exists) {
  const std::wstring file_key = SupportFileKey(driver);
  if (registry.KeyExists(file_key)) {
    // Without a |file_exists| function no path is accepted, and the lookup goes on to the web
    // address.
    const std::wstring file = FirstValue(registry, file_key, L"KeyFile", [&](const std::wstring& path) {
      return file_exists && file_exists(path);
    });
    if (!file.empty()) return {file, kSupportKindFile};
  }
  const std::wstring url_key = SupportUrlKey(driver);
  if (registry.KeyExists(url_key)) {
    const std::wstring url = FirstValue(registry, url_key, L"TSupportURL", [](const std::wstring&) { return true; });
    if (!url.empty()) return {url, kSupportKindWeb};
  }
  return {};
}

bool IsWebAddress(std::wstring_view text) {
  const auto starts = [&](std::wstring_view scheme) {
    if (text.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
      wchar_t c = text[i];
      // Folds ASCII letters only, independent of the locale; the schemes passed in must therefore
      // be lower case.
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
      if (c != scheme[i]) return false;
    }
    return true;
  };
  return starts(L"http://") || starts(L"https://");
}

bool NeedsRightToLeft(std::wstring_view text) {
  for (const wchar_t c : text) {
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
  }
  return false;
}

SupportOutcome OnSupportButton(const SupportAddress& address, const SupportButtonContext& context) {
  if (address.text.empty() || address.kind == kSupportKindNone) return SupportOutcome::kNoAddress;
  if (context.ask_first && address.kind == kSupportKindWeb) {
    const std::wstring text = String(context, kIdsSupportQuestion);
    const std::wstring caption = String(context, kIdsSupportQuestionCaption);
    // With no message boxes the answer is 0, which counts as declined: a question that cannot be
    // asked is not taken as a yes.
    const int answer = context.boxes ? context.boxes->Show(context.owner, text, caption,
                                                           kMbYesNo | kMbIconQuestion | ReadingFlags(text, caption))
                                     : 0;
    if (answer != kIdYes) return SupportOutcome::kDeclined;
  }
  // This must stay ahead of Open, because the shell would also start a program or open a share.
  // Key files skip the check, as they are meant to be local paths.
  if (address.kind == kSupportKindWeb && !IsWebAddress(address.text)) return ReportFailure(address, context);
  if (!context.shell || !context.shell->Open(context.owner, address.text)) return ReportFailure(address, context);
  return SupportOutcome::kOpened;
}

}  // namespace vrx
