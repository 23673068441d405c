// The channel record: buffering, words, tagged items, text streams and the read side.
#include "pelk/runtime/bus.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "pelk/runtime/channel_errors.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/timers.h"

// Two buffers stand between a descriptor and its users: writers append items to out until flush
// sends them, and readers drain in, which real_read refills once it is used up. Integers are
// converted between wire and host order on the way. While a text stream is open, flush closes the
// current counted chunk and opens another instead of sending bare bytes. An end of input between
// messages reads as a quit message, but inside an item it is fatal. The remaining functions poll
// descriptors or run small exchanges on top of these.
void channel_fatal(const char *what, const char *format, ...) {
  if (want_Maple_syntax)
    Fatal("\n");
  // Comes before the formatting, which could change the errno that perror reports.
  std::perror(what);
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  Fatal("%s", message);
}

namespace {

// The monotonic clock keeps deadlines unaffected by changes of the system time.
long long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// 1 when one of the descriptors has data, its end or an error to report; 0 on time-out or when no
// descriptor can be waited on. timeout_ms < 0 waits without limit. Signals do not end the wait.
int wait_readable(const int *fds, int n, int timeout_ms) {
  struct pollfd set[4];
  int count = 0;
  // Negative descriptors are skipped, so callers can pass -1 for an absent stream; set has room
  // for at most four.
  for (int i = 0; i < n; ++i)
    if (fds[i] >= 0)
      set[count++] = {fds[i], POLLIN, 0};
  if (count == 0)
    return 0;
  // Fixed once, so an interrupted poll resumes with the time left: a 5000 ms wait interrupted
  // after 2000 ms continues for 3000 ms.
  long long deadline = timeout_ms < 0 ? 0 : now_ms() + timeout_ms;
  for (;;) {
    int left = timeout_ms < 0 ? -1 : static_cast<int>(std::max(0LL, deadline - now_ms()));
    int r = poll(set, static_cast<nfds_t>(count), left);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return 0;
    for (int i = 0; i < count; ++i)
      if (set[i].revents & (POLLIN | POLLHUP | POLLERR))
        return 1;
    return 0; // only invalid descriptors
  }
}

// Writes every byte; a descriptor that is not ready yet is waited for, signals restart the write.
void write_all(int fd, const char *data, int n) {
  while (n > 0) {
    ssize_t w = write(fd, data, static_cast<size_t>(n));
    if (w < 0 && errno == EINTR)
      continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, -1);
      continue;
    }
    if (w < 0)
      channel_fatal("write: ", "Error I/O (write)\n");
    // write may accept only part of the data: if 60 of 100 bytes go out, the loop continues with
    // the other 40.
    data += w;
    n -= static_cast<int>(w);
  }
}

void words_to_host(void *buffer, int n) {
  unsigned char *p = static_cast<unsigned char *>(buffer);
  for (int i = 0; i + 4 <= n; i += 4) {
    // The conversion is in place, so the word is copied out before its bytes are overwritten. Up
    // to three bytes after the last full word stay unconverted.
    unsigned char w[4];
    std::memcpy(w, p + i, 4);
    wire_get32(p + i, w);
  }
}

} // namespace

BUS::BUS(int d)
    : sock(d), fd(d), name(""), host(""), out_len(0), in_pos(0), in_len(0), stream_count(0), launched(0),
      valid(1), port(-1), pid(-1), remote_host(nullptr), described(0), may_write(1), child(-1),
      is_file(0), ended(0), read_before(0) {
  out[0] = in[0] = '\0';
}

BUS::~BUS() = default;

void BUS::close_descriptors() {
  if (fd >= 0)
    close(fd);
  // The constructor gives sock and fd the same descriptor, which must be closed only once.
  if (sock >= 0 && sock != fd)
    close(sock);
  fd = sock = -1;
  valid = 0;
}

// ---- output ----

void BUS::flush() {
  if (out_len == 0)
    return;
  // Stream text must stay inside counted chunks. internal_end_stream empties the buffer, so the
  // flush made by begin_stream returns at once and does not recurse further.
  if (stream_count > 0) {
    internal_end_stream();
    begin_stream();
    return;
  }
  if (valid && may_write)
    write_all(fd, out, out_len);
  out_len = 0;
}

BUS &BUS::operator<<(int v) {
  *this << MSG_PELK_int;
  ecrirei(&v, 4);
  return *this;
}

BUS &BUS::operator<<(float f) {
  *this << MSG_PELK_float;
  ecrirei(&f, 4);
  return *this;
}

BUS &BUS::operator<<(const char *s) {
  if (s != nullptr)
    ecrirec(s, static_cast<int>(std::strlen(s)));
  return *this;
}

void BUS::out_Atome(const char *s, unsigned len) {
  // A length of 0 means that s is NUL-terminated and is measured here.
  if (len == 0)
    len = static_cast<unsigned>(std::strlen(s));
  *this << MSG_PELK_Atome;
  ecrirei(&len, 4);
  ecrirec(s, static_cast<int>(len));
}

void BUS::sendIndice(int n, const unsigned short *indices) {
  *this << MSG_PELK_ARRAY_Indices;
  ecrirei(&n, 4);
  ecrires(indices, 2 * n);
}

void BUS::begin_stream() {
  // Empties the buffer so that the header lands at its start, where internal_end_stream fills in
  // the length word left at 0.
  flush();
  int header[2] = {MSG_PELK_stream, 0};
  ecrirei(header, 8);
  stream_count = 0;
}

// Closes a chunk with a NUL that the length word counts: with stream_count 5 and out_len 13, the
// word becomes 6 and 14 bytes are written. The buffer needs one spare byte after out_len for it.
void BUS::internal_end_stream() {
  int length = out_len;
  out[length] = '\0';
  // The chunk starts the buffer: its length word is the second word.
  int count = stream_count + 1;
  wire_put32(reinterpret_cast<unsigned char *>(out) + 4, reinterpret_cast<const unsigned char *>(&count));
  stream_count = 0;
  if (valid && may_write)
    write_all(fd, out, length + 1);
  out_len = 0;
}

void BUS::end_stream() {
  // Resets stream_count first, so that the final flush sends the closing MSG_PELK_OK as a plain
  // word and not as another chunk.
  internal_end_stream();
  *this << MSG_PELK_OK;
  flush();
}

// ---- input ----

void BUS::real_read() {
  // Adds the length of the old buffer before it is replaced. Unread bytes would be lost, so the
  // readers here refill only when in_pos has reached in_len.
  read_before += in_len;
  in_pos = 0;
  ssize_t r;
  do
    r = read(fd, in, BUS_BUFFER_SIZE);
  while (r < 0 && errno == EINTR);
  if (r < 0) {
    in_len = 0;
    channel_fatal("reading stream", "socket error with %s on %s\n", name,
                  remote_host != nullptr && *remote_host ? remote_host : "local");
  }
  in_len = static_cast<int>(r);
}

void BUS::wait() {
  if (!valid)
    Fatal("Try to read on invalid socket !\n");
  a_lire(fd);
  real_read();
}

// Collects n bytes across refills: with 3 bytes buffered and 8 wanted, it copies 3, waits, then
// copies 5. It returns false only for an end before the first byte when end_allowed is set.
bool BUS::read_bytes(void *buffer, int n, bool end_allowed) {
  char *dst = static_cast<char *>(buffer);
  int done = 0;
  while (done < n) {
    if (in_pos >= in_len) {
      wait();
      if (in_len == 0) {
        if (done == 0 && end_allowed)
          return false;
        Fatal("Input ends inside an item at offset %lld (%d of %d bytes read)\n", in_offset(), done, n);
      }
    }
    int k = std::min(n - done, in_len - in_pos);
    std::memcpy(dst + done, in + in_pos, static_cast<size_t>(k));
    in_pos += k;
    done += k;
  }
  return true;
}

void BUS::lirec(void *buffer, int n) {
  if (n > 0)
    read_bytes(buffer, n, false);
}

void BUS::lirei(void *buffer, int n) {
  if (n <= 0)
    return;
  read_bytes(buffer, n, false);
  words_to_host(buffer, n);
}

void BUS::lires(void *buffer, int n) {
  if (n <= 0)
    return;
  read_bytes(buffer, n, false);
  unsigned char *p = static_cast<unsigned char *>(buffer);
  for (int i = 0; i + 2 <= n; i += 2) {
    unsigned char w[2];
    std::memcpy(w, p + i, 2);
    wire_get16(p + i, w);
  }
}

BUS &BUS::operator>>(Messages &m) {
  int v;
  if (!read_bytes(&v, 4, true)) {
    // The flag lets next_word tell a real end of input from a quit message that was sent.
    ended = 1;
    m = MSG_PELK_QUIT;
    return *this;
  }
  words_to_host(&v, 4);
  m = static_cast<Messages>(v);
  return *this;
}

Messages BUS::next_word(const char *inside) {
  Messages m;
  *this >> m;
  if (ended)
    Fatal("Input ends inside %s at offset %lld: the message that carries it is not executed\n", inside,
          in_offset());
  return m;
}

// Blocks until data or the end arrives, and consumes nothing.
bool BUS::at_end() {
  if (in_pos < in_len)
    return false;
  wait();
  return in_len == 0;
}

BUS &BUS::operator>>(int &v) {
  int item[2];
  lirei(item, 8);
  // The first word is the tag that operator<<(int) writes; only the value is kept.
  v = item[1];
  return *this;
}

BUS &BUS::operator>>(float &f) {
  int item[2];
  lirei(item, 8);
  std::memcpy(&f, &item[1], 4);
  return *this;
}

char *BUS::parse_Atome(Messages m) { return parse_Atome(m, BUS_MAX_ATOME); }

// The text is allocated with malloc and belongs to the caller. MSG_PELK_UNKNOWN means that the
// item's tag is still unread and has to be skipped first.
char *BUS::parse_Atome(Messages m, unsigned max_length) {
  unsigned word;
  if (m == MSG_PELK_UNKNOWN)
    lirei(&word, 4);
  unsigned length;
  lirei(&length, 4);
  // Checked before the allocation, so a wrong length word cannot request a huge block.
  if (length > max_length || length > BUS_MAX_ATOME)
    Fatal("String item of %u bytes read from a channel (at most %u) !\n", length,
          max_length < BUS_MAX_ATOME ? max_length : BUS_MAX_ATOME);
  char *text = static_cast<char *>(std::malloc(length + 1));
  if (text == nullptr)
    Fatal("No memory for a string item of %u bytes\n", length);
  lirec(text, static_cast<int>(length));
  text[length] = '\0';
  return text;
}

int BUS::receive(unsigned short *indices, int capacity) {
  int item[2];
  lirei(item, 8);
  int n = item[1];
  if (n < 0 || n > capacity)
    Fatal("Index array of %d entries read from a channel (room for %d) !\n", n, capacity);
  lires(indices, 2 * n);
  return n;
}

// The buffer needs max + 2 bytes, for the added newline and NUL. The result counts the newline: 4
// buffered bytes give 5, and the end of input gives 1.
int BUS::fill_buffer(char *buffer, int max) {
  if (in_pos >= in_len)
    wait();
  int k = std::max(0, std::min(max, in_len - in_pos));
  std::memcpy(buffer, in + in_pos, static_cast<size_t>(k));
  in_pos += k;
  buffer[k] = '\n';
  buffer[k + 1] = '\0';
  return k + 1;
}

// Returns the length without the newline, so an empty line gives 0 and only the end of input or
// max below 1 gives -1. A line longer than max - 1 characters continues in the next call.
int BUS::read_line(int max, char *buffer) {
  if (max < 1)
    return -1;
  int i = 0;
  while (i < max - 1) {
    char c;
    if (!read_bytes(&c, 1, true)) {
      if (i == 0) {
        buffer[0] = '\0';
        return -1;
      }
      break;
    }
    if (c == '\n')
      break;
    buffer[i++] = c;
  }
  buffer[i] = '\0';
  return i;
}

int BUS::next_line(int max, char *buffer) {
  int n;
  do
    n = read_line(max, buffer);
  while (n >= 0 && buffer[0] == '%');
  return n;
}

char *BUS::in_buffer(int n) {
  if (n < 0 || n > in_len - in_pos)
    Fatal("in_buffer: %d bytes asked, %d buffered\n", n, in_len - in_pos);
  // The pointer leads into the input buffer itself and holds its text only until the next refill.
  char *position = in + in_pos;
  in_pos += n;
  return position;
}

int BUS::want_to_speak(int) { return in_pos < in_len ? 1 : 0; }

int BUS::want_to_speak(FILE *stream) {
  // Bytes already buffered are invisible to poll, so they are checked first; the poll then uses a
  // zero time-out and does not block.
  if (in_pos < in_len)
    return 1;
  int fds[2] = {fd, stream != nullptr ? fileno(stream) : -1};
  return wait_readable(fds, 2, 0);
}

int BUS::want_to_speak(FILE *stream1, FILE *stream2) {
  if (in_pos < in_len)
    return 1;
  int fds[3] = {fd, stream1 != nullptr ? fileno(stream1) : -1, stream2 != nullptr ? fileno(stream2) : -1};
  return wait_readable(fds, 3, 0);
}

// ---- streams over the connection ----

FILE *BUS::wsocket_file() {
  // Close-on-exec keeps the descriptor out of programs started later. The stream shares fd, so
  // closing the stream closes the connection's descriptor too.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fdopen(fd, "w");
}

FILE *BUS::socket_file() {
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fdopen(fd, "r");
}

void BUS::use_for_Lisp() { lisp_file = wsocket_file(); }

void BUS::info() {
  Output("(p=%d) %s ", pid, name);
  if (remote_host != nullptr)
    Output("on %s ", remote_host);
  Output("%s x_in=%d max_in=%d x_out=%d ", valid ? "Valid" : "Invalid", in_pos, in_len, out_len);
}

void BUS::info(BUS *bus) {
  if (bus == nullptr)
    Output("NO bus info");
  else
    bus->info();
}

// ---- readiness ----

int a_lire(int fd) { return wait_readable(&fd, 1, -1); }

int a_lire(int fd, int fd2) {
  int fds[2] = {fd, fd2};
  return wait_readable(fds, 2, -1);
}

int a_lire(int fd, int fd2, int fd3) {
  int fds[3] = {fd, fd2, fd3};
  return wait_readable(fds, 3, -1);
}

int a_lire(int fd, int fd2, int fd3, int fd4) {
  int fds[4] = {fd, fd2, fd3, fd4};
  return wait_readable(fds, 4, -1);
}

// t is in seconds; a negative value becomes 0, because wait_readable would take it as a wait
// without limit.
int a_lire_timeout(int fd, int t) { return wait_readable(&fd, 1, t < 0 ? 0 : t * 1000); }

// ---- exchanges with the real-solving server ----

void out_SI(BUS &bus, int v) { bus << MSG_YTH_int << static_cast<Messages>(v); }

// Reads the pair out_SI writes, a tag word and a bare value word.
void in_SI(BUS &bus, int &v) {
  int tag;
  bus.lirei(&tag, 4);
  if (tag != MSG_YTH_int)
    Fatal("Erreur dans la transmission des int (DRAVO)\n");
  bus.lirei(&v, 4);
}

int change_verbosity(BUS &bus, int &level) {
  bus << MSG_YTH_YTHVERB;
  out_SI(bus, level);
  // The request must leave the buffer before the reply is awaited, or both sides would wait. On
  // success level is replaced by the value in the reply; otherwise it is unchanged.
  bus.flush();
  Messages m;
  bus >> m;
  if (m == MSG_YTH_OK) {
    in_SI(bus, level);
    return 1;
  }
  Warning("Unspecified error from Ostrel (verbosity) !\n");
  return 0;
}

void add_serveur(BUS &bus) {
  float f;
  bus >> f;
  add_serveur(f);
}
