#pragma once
// Builds VGM files byte by byte for tests, the demo and the benchmark inputs.
// The default header is a version 1.51 header of 0x80 bytes whose data starts
// right after it; any field can be overwritten before build().

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

class VgmBuilder {
 public:
  static constexpr std::size_t kHeaderSize = 0x80;

  VgmBuilder() : header_(kHeaderSize, 0) {
    header_[0] = 'V';
    header_[1] = 'g';
    header_[2] = 'm';
    header_[3] = ' ';
    set_u32(0x08, 0x151);                 // version 1.51
    set_u32(0x24, 50);                    // rate
    set_u32(0x34, kHeaderSize - 0x34);    // data right after the header
    set_u32(0x74, 1773400);               // AY clock of a ZX Spectrum 128
  }

  VgmBuilder& set_u32(std::size_t offset, std::uint32_t value) {
    put_u32(header_, offset, value);
    return *this;
  }
  VgmBuilder& dual() { return set_u32(0x74, 1773400 | 1U << 30); }

  // An OPN chip's clock field: 0x44 YM2203, 0x48 YM2608, 0x4C YM2610 (bit 30:
  // two chips; bit 31 on the YM2610: a YM2610B). No AY-3-8910 unless asked.
  VgmBuilder& opn(std::uint32_t field, std::uint32_t clock, bool keep_ay = false) {
    if (!keep_ay) set_u32(0x74, 0);
    return set_u32(field, clock);
  }
  // An OPN command: 0x55 YM2203, 0x56/0x57 YM2608 port 0/1, 0x58/0x59
  // YM2610 port 0/1; 0xA5, 0xA6, 0xA8 for the second chip's port 0.
  VgmBuilder& opn_write(std::uint8_t opcode, std::uint8_t reg, std::uint8_t value) {
    return bytes({opcode, reg, value});
  }
  // An SN76489's clock field (bit 30: two chips), and no AY-3-8910 unless asked.
  VgmBuilder& sn76489(std::uint32_t clock = 3579545, bool keep_ay = false) {
    if (!keep_ay) set_u32(0x74, 0);
    return set_u32(0x0C, clock);
  }
  // 0x50: a write byte of the SN76489; 0x30 of the second.
  VgmBuilder& sn(std::uint8_t byte) { return bytes({0x50, byte}); }
  VgmBuilder& sn2(std::uint8_t byte) { return bytes({0x30, byte}); }
  // 0xA0: register byte (bit 7 selects the second chip), value.
  VgmBuilder& write(std::uint8_t reg, std::uint8_t value) { return bytes({0xA0, reg, value}); }
  VgmBuilder& wait(std::uint16_t samples) {
    return bytes({0x61, static_cast<std::uint8_t>(samples & 0xFF), static_cast<std::uint8_t>(samples >> 8)});
  }
  VgmBuilder& wait_60th() { return bytes({0x62}); }
  VgmBuilder& wait_50th() { return bytes({0x63}); }
  VgmBuilder& short_wait(unsigned samples) {  // 1 to 16
    return bytes({static_cast<std::uint8_t>(0x70 + samples - 1)});
  }
  VgmBuilder& end() { return bytes({0x66}); }
  // The next command is the loop point.
  VgmBuilder& loop_here() {
    loop_ = data_.size();
    return *this;
  }
  VgmBuilder& bytes(std::initializer_list<std::uint8_t> raw) {
    data_.insert(data_.end(), raw);
    return *this;
  }

  std::size_t data_size() const { return data_.size(); }

  // The file: EOF and loop offsets filled in unless set explicitly.
  std::vector<std::uint8_t> build() const {
    std::vector<std::uint8_t> file = header_;
    file.insert(file.end(), data_.begin(), data_.end());
    if (read_u32(file, 0x04) == 0) put_u32(file, 0x04, static_cast<std::uint32_t>(file.size() - 0x04));
    if (loop_ && read_u32(file, 0x1C) == 0) {
      put_u32(file, 0x1C, static_cast<std::uint32_t>(kHeaderSize + *loop_ - 0x1C));
    }
    return file;
  }

 private:
  static void put_u32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  static std::uint32_t read_u32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
  }

  std::vector<std::uint8_t> header_;
  std::vector<std::uint8_t> data_;
  std::optional<std::size_t> loop_;
};

// Writes a built file for the generators; false, after a message, when it cannot.
inline bool save_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  bool ok = out != nullptr;
  if (ok) {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = std::fclose(out) == 0 && ok;
  }
  if (!ok) std::printf("cannot write %s\n", path.c_str());
  return ok;
}

// A thousand frames at 50 Hz on chip 0 (and on chip 1 of a dual file): files of a few kB.
inline std::vector<std::uint8_t> long_song(bool dual, std::uint8_t value = 1) {
  VgmBuilder vgm;
  if (dual) vgm.dual();
  for (int i = 0; i < 1000; ++i) {
    vgm.write(8, value);
    if (dual) vgm.write(0x88, value);
    vgm.wait_50th();
  }
  return vgm.end().build();
}
