// Narrow text on POSIX: iconv between UTF-16 and the code set of the process
// locale, or the one chosen with SetNarrowCodePage.
#include "platform/codepage.h"
#include "platform/text_units.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>

#include <bit>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

const char* const kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
iconv_t NoConverter() { return reinterpret_cast<iconv_t>(-1); }

// The two directions for one code set, opened on first use.
struct Converters {
  std::string codeSet;
  iconv_t toNarrow = NoConverter();
  iconv_t fromNarrow = NoConverter();

  void Reset() {
    if (toNarrow != NoConverter()) iconv_close(toNarrow);
    if (fromNarrow != NoConverter()) iconv_close(fromNarrow);
    toNarrow = fromNarrow = NoConverter();
    codeSet.clear();
  }
};

// The conversion state of the process. Reached through a function so that code
// running at load time (the module path, the log) finds it constructed.
struct CodePageState {
  std::mutex lock;
  Converters converters;      // guarded by lock
  std::string chosenCodeSet;  // empty: follow the locale; guarded by lock
};

CodePageState& State() {
  static CodePageState* state = new CodePageState;  // never destroyed: usable until the very end
  return *state;
}

// The locale's code set. The plain "C" locale reports ASCII, in which no path or
// text outside it could be named at all; UTF-8 is its superset and what file
// names on such systems hold, so it stands in for it.
std::string LocaleCodeSet() {
  std::string name = nl_langinfo(CODESET);
  if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII") return "UTF-8";
  return name;
}

std::string CurrentCodeSet() {
  const std::string& chosen = State().chosenCodeSet;
  return chosen.empty() ? LocaleCodeSet() : chosen;
}

// Makes the converters match the current code set. Called with the state's lock held.
Converters& Current() {
  Converters& converters = State().converters;
  std::string codeSet = CurrentCodeSet();
  if (codeSet != converters.codeSet) {
    converters.Reset();
    converters.codeSet = codeSet;
    converters.toNarrow = iconv_open(codeSet.c_str(), kUtf16);
    converters.fromNarrow = iconv_open(kUtf16, codeSet.c_str());
  }
  return converters;
}


}  // namespace

bool SetNarrowCodePage(const std::string& name) {
  std::lock_guard<std::mutex> guard(State().lock);
  if (!name.empty()) {
    iconv_t probe = iconv_open(name.c_str(), kUtf16);
    if (probe == NoConverter()) return false;
    iconv_close(probe);
  }
  State().chosenCodeSet = name;
  return true;
}

std::string NarrowCodePageName() {
  std::lock_guard<std::mutex> guard(State().lock);
  return CurrentCodeSet();
}

std::string ToNarrow(std::u16string_view text, bool* replaced) {
  if (replaced) *replaced = false;
  if (IsAscii(text)) return std::string(text.begin(), text.end());

  std::lock_guard<std::mutex> guard(State().lock);
  Converters& c = Current();
  if (c.toNarrow == NoConverter()) {
    // No converter for this code set: keep ASCII, replace the rest.
    std::string out;
    for (char16_t ch : text) {
      if (ch < 0x80) {
        out += static_cast<char>(ch);
      } else if (!IsLowSurrogate(ch)) {
        out += '?';
        if (replaced) *replaced = true;
      }
    }
    return out;
  }
  iconv(c.toNarrow, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.resize(text.size() * 4 + 16);
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
  size_t inLeft = text.size() * sizeof(char16_t);
  char* outPtr = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(c.toNarrow, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = out.size() - outLeft;
      out.resize(out.size() * 2);
      outPtr = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    // A character without a narrow form (EILSEQ), or a lone surrogate (EILSEQ or
    // EINVAL at the end): write '?' in its place and go on after it.
    if (outLeft == 0) {
      size_t used = out.size();
      out.resize(out.size() * 2);
      outPtr = out.data() + used;
      outLeft = out.size() - used;
    }
    *outPtr++ = '?';
    --outLeft;
    if (replaced) *replaced = true;
    const char16_t* unit = reinterpret_cast<const char16_t*>(in);
    size_t skip = 1;
    if (IsHighSurrogate(unit[0]) && inLeft >= 4 && IsLowSurrogate(unit[1])) skip = 2;
    in += skip * sizeof(char16_t);
    inLeft -= skip * sizeof(char16_t);
    iconv(c.toNarrow, nullptr, nullptr, nullptr, nullptr);
  }
  // Return to the initial shift state for stateful code sets.
  while (iconv(c.toNarrow, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1) && errno == E2BIG) {
    size_t used = out.size() - outLeft;
    out.resize(out.size() * 2);
    outPtr = out.data() + used;
    outLeft = out.size() - used;
  }
  out.resize(out.size() - outLeft);
  return out;
}

std::u16string FromNarrow(std::string_view text) {
  if (IsAscii(text)) return std::u16string(text.begin(), text.end());

  std::lock_guard<std::mutex> guard(State().lock);
  Converters& c = Current();
  std::u16string out;
  if (c.fromNarrow == NoConverter()) {
    for (char ch : text) out += static_cast<unsigned char>(ch) < 0x80 ? static_cast<char16_t>(ch) : u'\uFFFD';
    return out;
  }
  iconv(c.fromNarrow, nullptr, nullptr, nullptr, nullptr);
  out.resize(text.size() + 16);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = reinterpret_cast<char*>(out.data());
  size_t outLeft = out.size() * sizeof(char16_t);
  auto grow = [&] {
    size_t used = out.size() * sizeof(char16_t) - outLeft;
    out.resize(out.size() * 2);
    outPtr = reinterpret_cast<char*>(out.data()) + used;
    outLeft = out.size() * sizeof(char16_t) - used;
  };
  while (inLeft > 0) {
    if (iconv(c.fromNarrow, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      grow();
      continue;
    }
    // An invalid byte (EILSEQ) or a sequence cut off at the end (EINVAL).
    if (outLeft < sizeof(char16_t)) grow();
    char16_t mark = u'\uFFFD';
    std::memcpy(outPtr, &mark, sizeof mark);
    outPtr += sizeof mark;
    outLeft -= sizeof mark;
    ++in;
    --inLeft;
    iconv(c.fromNarrow, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(out.size() - outLeft / sizeof(char16_t));
  return out;
}

}  // namespace platform
