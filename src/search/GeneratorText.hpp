#pragma once

// The optimiser library saves each of its random generators (a 32-bit Mersenne twister) as
// text: its 624 words and its position, in decimal, one space apart. The words are read back
// into a wider type, so the text can give words of 32 bits and more, and the generator then
// draws numbers past its own maximum, which the library turns into indices past its vectors.

#include <string>

namespace fuzzytune {

// Whether every generator text in the archive bytes (each a length of 8 bytes and the text)
// holds words below 2^32 and a position of at most 624. The bytes must be as the archive
// writes them, so that every generator's text has its 625 numbers.
bool generator_texts_sound(const std::string& bytes);

}  // namespace fuzzytune
