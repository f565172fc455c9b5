/*
 * Checks the text one sequence at a time: the lead byte tells how many bytes follow and gives the
 * first bits, each following byte adds six more, and the finished code point is then tested for
 * its range.
 */
#include "tools/ValidUtf8.h"

bool isValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int follow;
    char32_t ch;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1;
      ch = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      ch = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3;
      ch = lead & 0x07;
    } else {
      return false;
    }
    // The last following byte must exist: E2 with only one byte after it fails here.
    if (i + follow >= text.size())
      return false;
    for (int k = 1; k <= follow; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        return false;
      ch = (ch << 6) | (next & 0x3F);
    }
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    // E0 80 AF passes the byte tests but gives 0x2F, below the 0x800 that three bytes need.
    if (ch < least[follow] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
      return false;
    i += follow + 1;
  }
  return true;
}
