// One exiftool process answering commands through -stay_open, so that its start-up is not
// counted: the benchmarks compare against it in the same run.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace meridel_bench {

// One exiftool process answering commands through -stay_open.
class Exiftool {
  public:
    Exiftool() {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::close(in[1]);
            ::close(out[0]);
            ::execlp("exiftool", "exiftool", "-stay_open", "True", "-@", "-", nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Exiftool() {
        if (pid_ <= 0) return;
        Command({"-stay_open", "False"}, false);
        ::close(to_);
        ::close(from_);
        ::waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return pid_ > 0; }
    // Sends the arguments and -execute; waits for {ready}.
    std::string Command(const std::vector<std::string>& args, bool wait = true) {
        std::string text;
        for (const auto& a : args)
            text += a + "\n";
        if (wait) text += "-execute\n";
        if (::write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
        std::string reply;
        char buffer[4096];
        while (wait && reply.find("{ready}") == std::string::npos) {
            ssize_t n = ::read(from_, buffer, sizeof buffer);
            if (n <= 0) break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
        return reply;
    }

  private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

}  // namespace meridel_bench
