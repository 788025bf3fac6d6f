/*
 * Checks the portable version rules with tables of cases and no Windows calls. The first test
 * passes the result of LibraryFileName on to the functions that expect a bare file name, the
 * second sends raw text through ShownVersion, and the third compares the complete set of dialog
 * texts. The support header prints that set when a comparison fails.
 */
#include "monitor/session/version_info.h"

#include <gtest/gtest.h>

#include "monitor/session/version_info_test_support.h"

namespace vrx {
namespace {

TEST(VersionInfo, LibraryNamesAndTheirVersionValues) {
  // Case is kept in the file name but ignored in matching: "kxapi2.dll" stays as written and still
  // selects KXAPI2Version. A name without a rule of its own, such as KXAPI5.DLL, gets the same
  // pair of values as the base library.
  const struct {
    const wchar_t* configured;
    const wchar_t* file;
    std::vector<std::wstring> values;
    bool receiver;
  } cases[] = {
      {L"", L"KXAPI.DLL", {L"KXAPIVersion", L"Version"}, false},
      {L"KXAPI.DLL", L"KXAPI.DLL", {L"KXAPIVersion", L"Version"}, false},
      {L"kxapi2.dll", L"kxapi2.dll", {L"KXAPI2Version"}, false},
      {L"C:\\Windows\\System32\\KXAPI4.DLL", L"KXAPI4.DLL", {L"KXAPI4Version"}, false},
      {L"KXAPI3.DLL", L"KXAPI3.DLL", {L"KXAPIVersion", L"Version"}, true},
      {L"dir/KXAPI3.DLL ", L"KXAPI3.DLL", {L"KXAPIVersion", L"Version"}, true},
      {L"KXAPI5.DLL", L"KXAPI5.DLL", {L"KXAPIVersion", L"Version"}, false},
  };
  for (const auto& c : cases) {
    const std::wstring file = LibraryFileName(c.configured);
    EXPECT_EQ(file, c.file) << c.configured;
    EXPECT_EQ(LibraryVersionValueNames(file), c.values) << c.configured;
    EXPECT_EQ(UsesReceiverProgram(file), c.receiver) << c.configured;
  }
}

TEST(VersionInfo, VersionTextsFromOutsideAreBounded) {
  // The raw text is a std::wstring so that it can hold a zero: the length 10 covers "4.0", the
  // zero and the six letters of "hidden", which therefore really reach the function and must be
  // cut there.
  const struct {
    std::wstring raw;
    std::wstring shown;
  } cases[] = {
      {L"1.2.3.4", L"Ver. 1.2.3.4"},
      {L"  2.00 ", L"Ver. 2.00"},
      {L"3.1\r\nmore", L"Ver. 3.1"},
      {std::wstring(L"4.0\0hidden", 10), L"Ver. 4.0"},
      {L"   ", L""},
      {std::wstring(200, L'9'), L"Ver. " + std::wstring(kMaxVersionChars, L'9')},
  };
  // The size labels a failing case, as the raw text may hold control characters.
  for (const auto& c : cases) EXPECT_EQ(ShownVersion(c.raw), c.shown) << c.raw.size();
  EXPECT_EQ(ShownVersion(std::nullopt), L"");
}

TEST(VersionInfo, WhatTheDialogShows) {
  VersionFacts base;
  base.environment = L"3.1.0.7";
  base.own = L"5.0.2.0";
  base.profile = L"1.20";
  base.library = L"KXAPI.DLL";
  base.library_version = L"2.10";
  // Set although the base library is in use: the text must stay empty there and appear only once a
  // case switches to KXAPI3.DLL.
  base.receiver_version = L"9.9";
  const struct {
    const char* name;
    // A lambda without captures converts to this pointer, so a case states just its difference
    // from the base facts.
    void (*change)(VersionFacts&);
    VersionTexts expected;
  } cases[] = {
      {"base library", [](VersionFacts&) {},
       {L"Ver. 3.1.0.7", L"Ver. 5.0.2.0", L"Ver. 1.20", L"KXAPI.DLL", L"Ver. 2.10", L"", false}},
      {"profile N/A, nothing found",
       [](VersionFacts& f) {
         f.profile = L"N/A";
         f.environment.reset();
         f.own.reset();
         f.library_version.reset();
       },
       {L"", L"", L"", L"KXAPI.DLL", L"", L"", false}},
      {"empty profile value", [](VersionFacts& f) { f.profile.clear(); },
       {L"Ver. 3.1.0.7", L"Ver. 5.0.2.0", L"", L"KXAPI.DLL", L"Ver. 2.10", L"", false}},
      {"receiver generation without the entry",
       [](VersionFacts& f) { f.library = L"KXAPI3.DLL"; },
       {L"Ver. 3.1.0.7", L"Ver. 5.0.2.0", L"Ver. 1.20", L"KXAPI3.DLL", L"Ver. 2.10", L"Ver. 9.9", true}},
      {"generation 4 with the entry",
       [](VersionFacts& f) {
         f.library = L"KXAPI4.DLL";
         f.library_has_env_info = true;
       },
       {L"Ver. 3.1.0.7", L"Ver. 5.0.2.0", L"Ver. 1.20", L"KXAPI4.DLL", L"Ver. 2.10", L"", false}},
      {"no library named", [](VersionFacts& f) { f.library.clear(); },
       {L"Ver. 3.1.0.7", L"Ver. 5.0.2.0", L"Ver. 1.20", L"KXAPI.DLL", L"Ver. 2.10", L"", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy keeps one case's change out of the next.
    VersionFacts facts = base;
    c.change(facts);
    EXPECT_EQ(FormVersionTexts(facts), c.expected);
  }
}

}  // namespace
}  // namespace vrx
