// Fatal ends of the channels. With want_Maple_syntax the report is "\n" alone, without the system
// error; otherwise the system error after `what`, then the formatted message.
#pragma once

[[noreturn]] void channel_fatal(const char *what, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
