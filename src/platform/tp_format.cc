// SPDX-License-Identifier: MIT
#include "platform/tp_format.h"

#include <unistd.h>
#include <cstdio>

namespace {

// The variant holds only these three kinds: strings print as themselves, C and std strings through
// stringWithCString, and integers in decimal.
TPString describe(const TPFormatArg& arg) {
  const auto& v = arg.value();
  if (const auto* s = std::get_if<TPString>(&v)) return *s;
  if (const auto* s = std::get_if<std::string>(&v)) return TPString::stringWithCString(*s);
  return TPString::stringWithCString(std::to_string(std::get<int64_t>(v)));
}

}  // namespace

// Walks the format byte by byte, widening each byte as one Latin-1 unit. Arguments are used in
// order, whatever their type; a conversion with no argument left prints nothing.
TPString TPStringWithFormatArgs(const char* format, std::initializer_list<TPFormatArg> args) {
  std::u16string out;
  const TPFormatArg* next = args.begin();
  auto take = [&]() -> const TPFormatArg* { return next == args.end() ? nullptr : next++; };
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      // The unsigned char cast keeps bytes above 127 from sign-extending into wrong units.
      out += static_cast<unsigned char>(*p);
      continue;
    }
    const char* spec = p + 1;
    while (*spec == 'l') ++spec;  // %ld and %lld print like %d
    if (*spec == '%') {
      out += u'%';
      // The loop's ++p then steps past the second '%'.
      p = spec;
      continue;
    }
    const TPFormatArg* arg = nullptr;
    switch (*spec) {
      case '@':
      case 'd':
      case 'i':
      case 'u':
      // Any argument prints through describe, so "%d" with a string argument prints the string.
      case 's':
        arg = take();
        if (arg) out += describe(*arg).units();
        p = spec;
        break;
      case 'c':
        arg = take();
        if (arg) {
          // Only integers print as a character, from their low byte: 0x141 prints as 'A' (0x41).
          // Other arguments are used up but print nothing.
          if (const auto* n = std::get_if<int64_t>(&arg->value())) out += static_cast<char16_t>(*n & 0xFF);
        }
        p = spec;
        break;
      default:
        // p is left in place, so the following byte prints as ordinary text: "%x" stays "%x", and
        // a lone '%' at the end prints as itself.
        out += u'%';  // not a conversion: printed as it stands
        break;
    }
  }
  return TPString(std::move(out));
}

void TPLogString(const TPString& message) {
  std::string bytes = message.displayBytes();
  // An empty message becomes a single newline.
  if (bytes.empty() || bytes.back() != '\n') bytes += '\n';
  std::fflush(stdout);  // keep the dump and the messages in their order on a shared terminal
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Loops over partial writes and gives up on the first write that fails or writes nothing,
    // dropping the rest.
    ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}
