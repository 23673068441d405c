// Socket channels: clients, the launcher of servers, the wait for their connection, and stopping them.
#include <arpa/inet.h>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "pelk/runtime/bus.h"
#include "pelk/runtime/channel_errors.h"
#include "pelk/runtime/child_process.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/paths.h"

namespace {

// One failed attempt of the connection wait lasts this long.
constexpr int ATTEMPT_SECONDS = 1;
// A connected server announces itself at once; one that stays silent this long is dropped.
constexpr int ANNOUNCE_SECONDS = 30;
// The launched server has this long to end after SIGTERM before it is killed.
constexpr int STOP_GRACE_MS = 2000;

bool pelk_debug() { return std::getenv("PELKDEBUG") != nullptr; }

// rsh would take a host name that begins with '-' for one of its options.
bool usable_remote_host(const char *host) { return host[0] != '-'; }

// One word for a remote shell: single-quoted, embedded quotes closed and escaped.
std::string shell_word(const std::string &word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string join(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &w : words) {
    if (!text.empty())
      text += ' ';
    text += w;
  }
  return text;
}

void sleep_ms(int ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

} // namespace

// ---- clients ----

void BUS::connect_client(int port_number, const char *host_text, bool lisp_form, bool lisp) {
  name = "serveur";
  host_text_ = host_text;
  host = host_text_.c_str();
  valid = 0;
  port = port_number;
  struct addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo *found = nullptr;
  int rc = getaddrinfo(host_text, nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    if (lisp_form) {
      std::printf("%s: unknown host0", host_text);
    } else {
      std::fprintf(stderr, "gethostbyname : %s\n", gai_strerror(rc));
      std::printf("%s: unknown host\n", host_text);
    }
    std::fflush(stdout);
    std::exit(2);
  }
  struct sockaddr_in address;
  std::memcpy(&address, found->ai_addr, sizeof address);
  freeaddrinfo(found);
  address.sin_port = htons(static_cast<uint16_t>(port_number));
  sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0)
    channel_fatal("opening stream socket", "socket error\n");
  int r;
  do
    r = connect(sock, reinterpret_cast<struct sockaddr *>(&address), sizeof address);
  while (r < 0 && errno == EINTR);
  if (r < 0 && errno != EISCONN)
    channel_fatal(lisp_form ? "connecting stream socket (1)" : "connecting stream socket (2)",
                  "socket error\n");
  valid = 1;
  fd = sock;
  if (lisp_form && lisp) {
    use_for_Lisp();
  } else {
    int announce[2] = {MSG_PELK_PID, static_cast<int>(getpid())};
    ecrirei(announce, 8);
  }
  flush();
}

BUS::BUS(int port_number, const char *host_text) : BUS(-1) {
  connect_client(port_number, host_text, false, false);
}

BUS::BUS(int port_number, const char *host_text, Boolean lisp) : BUS(-1) {
  connect_client(port_number, host_text, true, lisp != 0);
}

// ---- launcher ----

BUS::BUS(const char *program, const char *, const char *remote, Serveurs_Type type, Boolean no_wait,
         const char *user)
    : BUS(-1) {
  name_text_ = program;
  name = name_text_.c_str();
  host_text_ = host_name;
  host = host_text_.c_str();
  if (remote != nullptr) {
    remote_text_ = remote;
    remote_host = remote_text_.c_str();
  }
  launched = 1;
  valid = 0;
  bool running = launch(program, remote, type, user);
  fd = -1;
  if (!running)
    return;
  if (type == 13) {
    fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
    return;
  }
  if (no_wait)
    return;
  wait_connection(true);
}

bool BUS::launch(const char *program, const char *remote, Serveurs_Type type, const char *user) {
  // The flag of the launch line per kind of server; none for the kinds whose command is only shown.
  static const char *const flags[20] = {"",       "", "",      nullptr,   nullptr, "-assist", "",
                                        "-slave", "", nullptr, "-master", "",      nullptr,   "",
                                        "",       "", "",      nullptr,   "",      ""};
  const char *flag = type >= 0 && type < 20 ? flags[type] : nullptr;
  bool started = flag != nullptr;
  bool local = remote == nullptr || remote[0] == '\0';
  // A server started here connects through the loopback interface; nothing else can reach the port.
  bool loopback = started && local;

  sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0)
    channel_fatal("opening stream socket", "socket error\n");
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(loopback ? INADDR_LOOPBACK : INADDR_ANY);
  address.sin_port = 0;
  if (bind(sock, reinterpret_cast<struct sockaddr *>(&address), sizeof address) < 0)
    channel_fatal("binding stream socket", "socket error\n");
  socklen_t length = sizeof address;
  if (getsockname(sock, reinterpret_cast<struct sockaddr *>(&address), &length) < 0)
    channel_fatal("getting socket name", "socket error\n");
  port = ntohs(address.sin_port);
  listen(sock, 5);

  std::string port_text = std::to_string(port);
  bool quiet_child = want_Maple_syntax && !want_Maple_show;
  std::string suffix = quiet_child ? ">/dev/null 2>/dev/null" : "";
  std::vector<std::string> words;
  std::string command;
  if (!started) {
    if (type == 3)
      command = join({program, host_name, port_text});
    else if (type == 4 || type == 12)
      command = join({program, host_name, port_text}) + " &";
    else
      command = "not running mode";
  } else {
    std::string path = program;
    if (program[0] != '/' && program[0] != '~' && program[0] != '-')
      path = std::string(get_PELKHOME()) + "/" + program;
    // The server connects back to where we listen.
    std::string back = local ? "127.0.0.1" : host_name;
    if (local) {
      words = {path};
    } else {
      words = {"rsh"};
      if (user != nullptr)
        words.insert(words.end(), {"-l", user});
      // rsh hands its words to a remote shell: each one is quoted to stay one word there.
      words.insert(words.end(), {remote, "exec", shell_word(path)});
    }
    if (flag[0] != '\0')
      words.push_back(local ? flag : shell_word(flag));
    words.push_back(local ? back : shell_word(back));
    words.push_back(port_text);
    command = join(words);
    if (!suffix.empty())
      command += " " + suffix;
  }

  if (started && !pelk_debug()) {
    if (!local && !usable_remote_host(remote)) {
      Erreur("Can't run %s\n", command.c_str());
      return false;
    }
    std::vector<char *> argv;
    for (std::string &w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    // A server started in the background never had our input; rsh would forward it to the remote
    // side and take it from the user.
    int in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int null_fd = quiet_child ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    child = spawn_program(argv.data(), in_fd, null_fd, null_fd);
    if (in_fd >= 0)
      close(in_fd);
    if (null_fd >= 0)
      close(null_fd);
    if (child < 0) {
      std::perror("system: ");
      Erreur("Can't run %s\n", command.c_str());
      return false;
    }
    started_remotely_ = !local;
  } else if (want_pipe2) {
    Stderr("%s\n", command.c_str());
  } else {
    std::printf("#C %s\n", command.c_str());
    std::fflush(stdout);
  }
  return true;
}

// ---- the wait for the connection ----

// Accepts the server's connection: -1 when the server ended first or the attempts ran out, else the
// number of failed attempts. verbose writes the progress warnings; tries < 0 uses the verbose limit.
int BUS::accept_connection(bool verbose, int tries) {
  bool debug = pelk_debug();
  int failures = 0;
  while (fd < 0) {
    if (a_lire_timeout(sock, ATTEMPT_SECONDS) == 1) {
      fd = accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0)
        break;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
        channel_fatal("accept", "socket error\n");
      continue;
    }
    if (child > 0 && program_ended(child)) {
      child = -1;
      Erreur("%s ended before it connected\n", name);
      return -1;
    }
    ++failures;
    if (tries >= 0) {
      if (failures > tries)
        return -1;
      continue;
    }
    if (!verbose)
      continue;
    if (failures == 3) {
      Warning("Trying to connect ...");
    } else if (failures >= 4 && failures <= 6) {
      Output("\nWarning: Trying to connect again ...");
    } else if (failures >= 7 && !debug) {
      Output("\nError Timeout in trying to connect socket %s:%s\n", remote_host != nullptr ? remote_host : "",
             name);
      return -1;
    }
  }
  return failures;
}

// The server's announcement: words until MSG_PELK_OK or MSG_PELK_PID and its number.
void BUS::read_announcement() {
  if (in_pos >= in_len && a_lire_timeout(fd, ANNOUNCE_SECONDS) == 0) {
    Erreur("%s connected but did not announce itself\n", name);
    close(fd);
    fd = -1;
    valid = 0;
    return;
  }
  for (;;) {
    Messages m;
    *this >> m;
    if (m == MSG_PELK_OK)
      return;
    if (m == MSG_PELK_QUIT) {
      Erreur("%s left before it announced itself\n", name);
      close(fd);
      fd = -1;
      valid = 0;
      return;
    }
    int value;
    if (m == MSG_PELK_DESCRIBE) {
      lirei(&value, 4);
      described = static_cast<unsigned>(value);
    } else if (m == MSG_PELK_PID) {
      lirei(&value, 4);
      pid = value;
      return;
    } else {
      Output("Unknown %u message !", static_cast<unsigned>(m));
    }
  }
}

void BUS::wait_connection(bool verbose) {
  if (valid)
    return;
  int failures = accept_connection(verbose, -1);
  if (failures < 0)
    return;
  if (failures >= 3)
    Output("done\n");
  if (verbose && !want_Maple_syntax && !want_quiet)
    Output("Connection established with %s on %s\n", name,
           remote_host != nullptr && remote_host[0] != '\0' ? remote_host : host_name);
  valid = 1;
  read_announcement();
}

int BUS::wait_connection(int tries) {
  if (valid)
    return 0;
  int failures = accept_connection(false, tries < 0 ? 0 : tries);
  if (failures < 0)
    return 0;
  if (failures >= 3)
    Output("done\n");
  valid = 1;
  read_announcement();
  return valid ? 1 : 0;
}

// ---- stopping ----

// Only the process this bus started is ever signalled: never a number a peer announced.
void BUS::stop_child() {
  if (child <= 0)
    return;
  ::kill(child, SIGTERM);
  for (int waited = 0; waited < STOP_GRACE_MS; waited += 10) {
    if (program_ended(child)) {
      child = -1;
      return;
    }
    sleep_ms(10);
  }
  ::kill(child, SIGKILL);
  wait_program(child, name, false);
  child = -1;
}

// Signalling the local rsh would leave the server running over there: the number the server
// announced is stopped on its own host. rsh gets the host and the number as words of their own.
void BUS::stop_remote_server() {
  if (!started_remotely_ || pid <= 1)
    return;
  assert(usable_remote_host(remote_text_.c_str()));
  std::string host_word = remote_text_, pid_word = std::to_string(pid);
  char rsh[] = "rsh", kill_word[] = "kill", term[] = "-TERM";
  char *argv[] = {rsh, host_word.data(), kill_word, term, pid_word.data(), nullptr};
  if (run_program(argv) != 0)
    Erreur("Can't kill %s on %s !\n", name, remote_text_.c_str());
}

void BUS::kill() {
  if (launched) {
    *this << MSG_PELK_QUIT;
    flush();
    close_descriptors();
    stop_remote_server();
    stop_child();
    return;
  }
  flush();
  close_descriptors();
}
