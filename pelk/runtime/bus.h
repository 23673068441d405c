// BUS: the buffered binary channel of the system. Words, 16-bit words and bytes go into a 4096-byte
// output buffer and out through one descriptor (a file, a gzip pipe or a stream socket); a 4096-byte
// input buffer serves the readers. Every reader reads back exactly what the matching writer wrote.
//
// End of input: a reader waiting for the next message code (operator>>(Messages&)) gets
// MSG_PELK_QUIT when the file ends or the peer has closed; the end inside an item is fatal.
// Lengths and counts read from a channel are checked against fixed caps before use.
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

#include "pelk/runtime/boolean.h"
#include "pelk/runtime/byte_order.h"
#include "pelk/runtime/protocol.h"

constexpr int BUS_BUFFER_SIZE = 4096;
// Longest string item a reader accepts; and a file name (the system's path limit).
constexpr unsigned BUS_MAX_ATOME = 16u << 20;
constexpr unsigned BUS_MAX_NAME = 4096;

// Kind of server a launcher starts (0 to 19).
typedef int Serveurs_Type;

class BUS {
public:
  int sock;                      // own descriptor; the listening socket of a launcher
  int fd;                        // descriptor the data goes through; -1 while a launcher waits
  const char *name;              // "serveur" for a client, the program for a launcher, "" otherwise
  const char *host;              // "" for a descriptor bus, the given host, host_name for a launcher
  char out[BUS_BUFFER_SIZE + 1]; // one spare byte for the terminator of a text chunk
  char in[BUS_BUFFER_SIZE + 1];
  int out_len;
  int in_pos;
  int in_len;
  int stream_count;        // characters in the open text-stream chunk, 0 when none is open
  unsigned launched;       // this bus started the server at the other end
  unsigned valid;          // the connection can be used
  int port;                // -1 for non-socket buses
  int pid;                 // process number announced by the other end, -1 until known
  const char *remote_host; // host where a launched server runs; null or "" for this host
  unsigned described;      // value received with MSG_PELK_DESCRIBE
  unsigned may_write;      // 0: output is discarded
  pid_t child;             // the process this bus started (launched server or gzip), -1 for none
  unsigned is_file;        // reads a file: its end and its unknown codes mean a damaged file
  unsigned ended;          // a message code was asked for after the end of input
  long long read_before;   // input bytes consumed before the current input buffer

  // Over an open descriptor.
  explicit BUS(int d);
  // Client: connects to host:port and announces this process (MSG_PELK_PID, pid).
  BUS(int port, const char *host);
  // Client that, with lisp set, becomes the Lisp output stream instead of announcing itself.
  BUS(int port, const char *host, Boolean lisp);
  // Launcher: listens on a port of its own, starts program (fork/exec, or rsh for a remote host) and,
  // unless no_wait, waits for it to connect. `other` is not read.
  BUS(const char *program, const char *other, const char *remote_host, Serveurs_Type type, Boolean no_wait,
      const char *user);
  BUS(const BUS &) = delete;
  BUS &operator=(const BUS &) = delete;
  ~BUS();

  // ---- output ----
  // n bytes of host 32-bit words, each in wire order.
  inline void ecrirei(const void *data, int n);
  // n bytes of host 16-bit words, each in wire order.
  inline void ecrires(const void *data, int n);
  // n bytes unchanged.
  inline void ecrirec(const void *data, int n);
  // n bytes of an open text stream.
  inline void ecrire_string(const char *s, int n);
  void flush();

  inline BUS &operator<<(Messages m);
  BUS &operator<<(int v);
  BUS &operator<<(float f);
  // The characters of s, no tag, no length.
  BUS &operator<<(const char *s);
  // String item: MSG_PELK_Atome, the length (strlen(s) when len is 0), the bytes.
  void out_Atome(const char *s, unsigned len);
  // Index array: MSG_PELK_ARRAY_Indices, n, then n 16-bit words.
  void sendIndice(int n, const unsigned short *indices);

  // Text streams: chunks of MSG_PELK_stream, k, then k bytes ending with a zero byte.
  void begin_stream();
  void internal_end_stream();
  void end_stream();

  // ---- input ----
  // One word; MSG_PELK_QUIT at the end of input.
  BUS &operator>>(Messages &m);
  // One word that an item or a message still owes (a tag inside a list or a polynomial, an argument):
  // the end of input there is fatal, naming what was cut and where, so that nothing is computed on
  // what arrived before it.
  Messages next_word(const char *inside);
  // No byte is left to read (waits for the peer's next data or its end).
  bool at_end();
  // An item of two words (tag, value); the tag is not compared.
  BUS &operator>>(int &v);
  BUS &operator>>(float &f);
  // A string item in a new text of length + 1 bytes (freed by the caller with free). With m
  // MSG_PELK_UNKNOWN the tag word is read first; otherwise the caller has read it.
  char *parse_Atome(Messages m);
  // The same with a smaller cap, BUS_MAX_NAME for a file name; a longer item is fatal.
  char *parse_Atome(Messages m, unsigned max_length);
  // An index array (tag, count n, n 16-bit words) into indices, which holds capacity entries; returns
  // n. A count beyond capacity is fatal.
  int receive(unsigned short *indices, int capacity);

  // n bytes of 32-bit words in host order (n a multiple of 4).
  void lirei(void *buffer, int n);
  // n bytes of 16-bit words in host order.
  void lires(void *buffer, int n);
  // n bytes unchanged.
  void lirec(void *buffer, int n);
  // Offset from the start of the input of the next byte to read.
  long long in_offset() const { return read_before + in_pos; }
  // Refills the input buffer once the descriptor has data: fatal on an invalid channel or a read
  // error; at the end of input the buffer stays empty.
  void wait();
  // One read of at most 4096 bytes into the input buffer.
  void real_read();
  // Up to max buffered bytes, then "\n" and a terminator (buffer holds max + 2); returns the count
  // plus one.
  int fill_buffer(char *buffer, int max);
  // One line (newline dropped) of at most max - 1 bytes; returns its length, -1 at the end of input.
  int read_line(int max, char *buffer);
  // read_line again while the line begins with '%'.
  int next_line(int max, char *buffer);
  // The current input position; advances it by n (n at most the buffered bytes).
  char *in_buffer(int n);
  // Unread bytes wait in the input buffer.
  int want_to_speak(int n);
  // ... or data waits on fd or on the given streams (a test, no waiting).
  int want_to_speak(FILE *stream);
  int want_to_speak(FILE *stream1, FILE *stream2);

  // ---- connections ----
  // Accepts the server's connection and reads its announcement. The verbose form gives up after the
  // seventh failed attempt (unless PELKDEBUG is set); the other after more than tries attempts and
  // returns 1 once connected.
  void wait_connection(bool verbose);
  int wait_connection(int tries);
  // Launched bus: MSG_PELK_QUIT, close, stop the process it started; a server it started on another
  // host through rsh is stopped there too ("rsh host kill -TERM pid"). Other buses: flush and close.
  void kill();
  // Streams on the connection (close-on-exec).
  FILE *wsocket_file();
  FILE *socket_file();
  void use_for_Lisp();
  void info();
  static void info(BUS *bus);

protected:
  // Fills the bytes; false when the input ends before the first of them (the end after it is fatal).
  bool read_bytes(void *buffer, int n, bool end_allowed);
  void close_descriptors();

private:
  std::string name_text_, host_text_, remote_text_;
  template <int width> void append_values(const void *data, int n);
  // False when the program could not be started (reported).
  bool launch(const char *program, const char *remote_host, Serveurs_Type type, const char *user);
  void connect_client(int port, const char *host, bool lisp_form, bool lisp);
  int accept_connection(bool verbose, int tries);
  void read_announcement();
  void stop_child();
  void stop_remote_server();
  // The server was started on remote_host through rsh (not only shown, not local).
  bool started_remotely_ = false;
};

// File read: output is discarded. A file that fails to open is reported and leaves an invalid
// channel (reads are fatal; nothing touches the standard streams).
class RBUS : public BUS {
public:
  explicit RBUS(const char *path);
  void kill();
};

// File write, mode 0700. The data goes to a part of its own beside the file (path.part. and a unique
// suffix, created exclusively), which takes the file's place only at kill: a run stopped before leaves
// the file as it was (the part is removed at exit), and runs writing the same name never share a part.
// A name that is a link or not a regular file of this user is refused, like a part that cannot be
// created: fatal.
class WBUS : public BUS {
public:
  explicit WBUS(const char *path);
  // Flushes, closes and renames the part over the file; fatal when that fails.
  void kill();
  const char *target() const { return target_.c_str(); }

private:
  std::string target_, part_;
};

// The name of a file whose writing has begun and is not complete (its part still open), or null: a
// run that ends now leaves that file as it was.
const char *unfinished_file();

// Reads a gzip file through gzip -cd (no shell); a missing file is reported before gzip starts and
// leaves an invalid channel.
class RCBUS : public BUS {
public:
  explicit RCBUS(const char *path);
  // Closes the pipe and waits for gzip; a failure of gzip is reported (and -1 returned).
  int kill();
  FILE *pipe;
};

// Writes path.gz through gzip -c (no shell).
class WCBUS : public BUS {
public:
  explicit WCBUS(const char *path);
  // The replacing form: writes a part of this run's own beside `path`.gz, which commit() puts in its
  // place once complete; a run that ends before that leaves the old file (the part is removed at exit).
  struct Replacing {};
  WCBUS(const char *path, Replacing);
  // Flushes, closes the pipe and waits for gzip; a failure of gzip is reported (and -1 returned).
  int kill();
  // After kill(), for the replacing form: renames the part over the file when `complete`, else
  // removes it; true when the file is now the new one.
  bool commit(bool complete);
  FILE *pipe;

private:
  void start_gzip(int file_fd, const std::string &target);
  std::string target_, part_;
};

// Readiness of descriptors: wait until one has data (or its end, or an error) and answer 1; 0 when
// none can be waited on. The time-out form waits at most t seconds and answers 0 on time-out.
int a_lire(int fd);
int a_lire(int fd, int fd2);
int a_lire(int fd, int fd2, int fd3);
int a_lire(int fd, int fd2, int fd3, int fd4);
int a_lire_timeout(int fd, int t);

// MSG_YTH_int and v; the reader requires the tag.
void out_SI(BUS &bus, int v);
void in_SI(BUS &bus, int &v);
int change_verbosity(BUS &bus, int &level);
// A float item read from the bus is added to the accumulated server time.
void add_serveur(BUS &bus);

// ---- inline writers ----

// Values of `width` bytes, each in wire order; a value goes in only while its bytes fit the buffer.
template <int width> inline void BUS::append_values(const void *data, int n) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  for (int i = 0; i + width <= n; i += width) {
    if (out_len >= BUS_BUFFER_SIZE - width)
      flush();
    unsigned char *w = reinterpret_cast<unsigned char *>(out) + out_len;
    if constexpr (width == 4)
      wire_put32(w, p + i);
    else
      wire_put16(w, p + i);
    out_len += width;
  }
}

inline void BUS::ecrirei(const void *data, int n) { append_values<4>(data, n); }

inline void BUS::ecrires(const void *data, int n) { append_values<2>(data, n); }

inline void BUS::ecrirec(const void *data, int n) {
  const char *p = static_cast<const char *>(data);
  for (int i = 0; i < n; ++i) {
    if (out_len >= BUS_BUFFER_SIZE - 1)
      flush();
    out[out_len++] = p[i];
  }
}

inline void BUS::ecrire_string(const char *s, int n) {
  for (int i = 0; i < n; ++i) {
    if (out_len >= BUS_BUFFER_SIZE)
      flush();
    out[out_len++] = s[i];
    ++stream_count;
  }
}

inline BUS &BUS::operator<<(Messages m) {
  int v = m;
  ecrirei(&v, 4);
  return *this;
}
