// Build-time tool: writes the alarm chime to the WAV file named on the
// command line.
#include "tools/Chime.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_chime <output.wav>\n";
        return 2;
    }
    const std::vector<std::int16_t> samples = synthesizeChime();
    const std::string bytes = encodeWav(samples, kChimeSampleRate);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "make_chime: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
