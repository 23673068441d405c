// Text, raw and channel forms of the two coefficient domains.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "pelk/runtime/GFC_io.h"
#include "pelk/runtime/VGF_io.h"
#include "pelk/runtime/options.h"
#include "tests/pelk/runtime/runtime_support.h"
#include "tests/pelk/runtime/runtime_test.h"

namespace {

using runtime_test::Bytes;
using runtime_test::Capture;
using runtime_test::MemStream;
using runtime_test::words;

// Puts the global settings of the coefficient code into a known state for each test and gives them
// back afterwards: vector size, log stream and the two output flags. With log_output pointing at
// log_, a test can compare what was logged through log_.text().
class CoefficientIO : public testing::Test {
protected:
  void SetUp() override {
    // The domains are set up before anything is saved, so TearDown returns to the vector size in
    // force after init_VGF.
    init_VGF();
    init_GFC();
    saved_size_ = size_of_vectors;
    saved_log_ = log_output;
    log_output = log_.get();
    saved_maple_ = want_Maple_output, saved_raw_ = want_raw_binary_output;
  }
  void TearDown() override {
    want_Maple_output = saved_maple_, want_raw_binary_output = saved_raw_;
    log_output = saved_log_;
    set_VGF(saved_size_);
  }
  static VGF vector(std::initializer_list<uint32_t> r) {
    VGF a = new_Implement_VGF();
    uint32_t i = 0;
    for (uint32_t x : r)
      a[i++] = x;
    return a;
  }
  MemStream log_;

private:
  uint32_t saved_size_ = 1;
  FILE *saved_log_ = nullptr;
  int saved_maple_ = 0, saved_raw_ = 0;
};

TEST_F(CoefficientIO, VGFText) {
  struct Case {
    uint32_t size;
    int maple, raw;
    const char *expected;
  };
  const Case cases[] = {
      {1, 0, 0, "17"},
      {3, 0, 0, "<17 0 4294967230>"},
      {1, 1, 0, "17"},
      {3, 1, 0, "[17,0,4294967230]"},
      {2, 0, 1, "{\x11\0\0\0\0\0\0\0"},
  };
  for (const Case &c : cases) {
    set_VGF(c.size);
    want_Maple_output = c.maple, want_raw_binary_output = c.raw;
    MemStream out;
    Fortran_Print(out.get()) << vector({17, 0, 4294967230u});
    // The raw form is '{' followed by two four-byte words, nine bytes in all. The length is passed
    // because a string built from the pointer alone would stop at the first zero byte, right after
    // \x11.
    const std::string expected = c.raw ? std::string(c.expected, 9) : std::string(c.expected);
    EXPECT_EQ(out.text(), expected) << c.size << " " << c.maple;
  }
  want_raw_binary_output = 0;
  set_VGF(2);
  MemStream tex;
  Tex_Print{tex.get()} << vector({5, 6});
  // The second argument leaves no trace in the output, which is just <7 8>. GFCForms shows the
  // same with 12 and 5.
  fortran_pseudo_rational(Fortran_Print(tex.get()), vector({7, 8}), vector({0, 0}));
  EXPECT_EQ(tex.text(), "<5 6><7 8>");
  afficherHeader_VGF();
  afficher_NTL_VGF();
  defMaple_VGF("P");
  inter_info_VGF();
  EXPECT_EQ(log_.text(),
            "\n#modulo <4294967279 4294967291 >\n 4294967279  4294967291 \nP:=[4294967279,4294967291 ]:\n"
            "Entier INT (Compatible with Norq 2) codage classique \n");
}

TEST_F(CoefficientIO, VGFChannelFormsRoundTrip) {
  set_VGF(2);
  Capture capture;
  BUS bus(capture.write_end());
  out_protocol_VGF(bus, vector({1, 4294967290u}));
  want_offset_primes = 0;
  out_domain_protocol_VGF(bus);
  bus.flush();
  const Bytes sent = capture.bytes();
  EXPECT_EQ(sent, words({171, 2, 1, 4294967290u, 172, 2, 4294967279u, 4294967291u, 173, 0}));
  // Read back through a pipe: the count word first, then the residues.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Skips the four bytes of the leading 171 and sends the next twelve: the count 2, then the
  // residues 1 and 4294967290.
  ASSERT_EQ(write(fds[1], sent.data() + 4, 12), 12);
  close(fds[1]);
  BUS in(fds[0]);
  int count = 0;
  in.lirei(&count, 4);
  VGF a{nullptr};
  LIRE_VGF(in, a, count);
  EXPECT_EQ(a[0], 1u);
  EXPECT_EQ(a[1], 4294967290u);
  EXPECT_FATAL(LIRE_VGF(in, a, 3), "Can't read a 3-vector \\(should be 2\\)");
}

TEST_F(CoefficientIO, RawVGFFromTextAndStreams) {
  uint32_t primes[2] = {101, 4294967291u};
  set_VGF(2, primes);
  char text[] = "12 4294967295> rest";
  String_or_File src{};
  src = String_or_File(text);
  VGF a{nullptr};
  parse_raw_VGF(src, a, '<');
  EXPECT_EQ(a[0], 12u);
  // 4294967295 - 4294967291 = 4, while 12 is already below its prime 101 and stays as it is.
  EXPECT_EQ(a[1], 4u); // reduced
  EXPECT_EQ(*src.current, '>');
  // Anything else opening a coefficient is an error and gives zero, not unset residues.
  parse_raw_VGF(src, a, '(');
  EXPECT_EQ(a[0], 0u);
  EXPECT_EQ(a[1], 0u);
  // One number where two residues are needed: the whole coefficient becomes zero, so the 7 that
  // could be read is not kept either.
  char short_text[] = "7";
  src = String_or_File(short_text);
  parse_raw_VGF(src, a, '<');
  EXPECT_EQ(a[0], 0u);
  EXPECT_NE(log_.text().find("Error: "), std::string::npos);
  EXPECT_FATAL(parse_raw_VGF(src, a, '{'), "NYA read in String_or_File for String");
  FILE *f = std::tmpfile();
  const uint32_t raw[2] = {100, 4294967290u};
  std::fwrite(raw, 4, 2, f);
  std::rewind(f);
  String_or_File file_src{};
  file_src = String_or_File(f);
  parse_raw_VGF(file_src, a, '{');
  EXPECT_EQ(a[0], 100u);
  EXPECT_EQ(a[1], 4294967290u);
  std::fclose(f);
}

TEST_F(CoefficientIO, GFCForms) {
  Capture capture;
  BUS bus(capture.write_end());
  out_GFC(bus, 7);
  out_protocol_GFC(bus, 8);
  out_domain_protocol_GFC(bus, 101);
  out_domain_protocol_GFC(bus);
  bus.flush();
  // In order: the bare 7 of out_GFC, 10 before the coefficient 8, 9 before the given modulus 101,
  // and 9 before 65521 when no modulus is passed.
  EXPECT_EQ(capture.bytes(), words({7, 10, 8, 9, 101, 9, 65521}));
  char text[] = "70000 x";
  String_or_File src{};
  src = String_or_File(text);
  unsigned v = 1;
  parse_raw_GFC(src, v, '<');
  EXPECT_EQ(v, 70000u - 65521u);
  EXPECT_EQ(*src.current, ' ');
  parse_raw_GFC(src, v, '<');
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(log_.text(), "Error: Raw coefficient: no number to read !\n");
  MemStream out;
  fortran_pseudo_rational(Fortran_Print(out.get()), 12u, 5u);
  EXPECT_EQ(out.text(), "12");
}

// Signed words written to a temporary file and read back through a channel on it.
TEST_F(CoefficientIO, ReadQFGFCReducesSignedWordsIntoTheResidues) {
  // The C++ remainder keeps the sign of the dividend, so negative words need a correction into [0,
  // prime). For example -65522 gives -1 and then 65520, and -8 modulo 7 gives -1 and then 6. The
  // multiples -65521 and -131042 must give 0, not the prime itself.
  const struct {
    uint32_t prime;
    int32_t word;
    uint32_t residue;
  } cases[] = {
      {65521, -65521, 0},
      {65521, -1, 65520},
      {65521, 65521, 0},
      {65521, 0, 0},
      {65521, 65520, 65520},
      {65521, 65522, 1},
      {65521, -65522, 65520},
      {65521, -131042, 0},
      {65521, INT32_MIN, 32648},
      {65521, INT32_MAX, 32872},
      {7, -8, 6},
      {7, 13, 6},
  };
  for (const auto &c : cases) {
    set_module_GFC(c.prime);
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    BUS out(fileno(f));
    out.ecrirei(&c.word, 4);
    out.flush();
    // Both channels sit on one descriptor and share its file offset, so the word has to be flushed
    // and the offset moved back to the start before the second channel reads.
    ASSERT_EQ(lseek(fileno(f), 0, SEEK_SET), 0);
    BUS in(fileno(f));
    // A starting value that is no expected residue, so an x left unwritten fails the check below.
    uint32_t x = 12345;
    EXPECT_EQ(read_QFGFC(in, x), c.residue) << c.word << " modulo " << c.prime;
    EXPECT_EQ(x, c.residue) << c.word << " modulo " << c.prime;
    std::fclose(f);
  }
  set_module_GFC(DEFAULT_MODULE_GFC);
}

} // namespace
