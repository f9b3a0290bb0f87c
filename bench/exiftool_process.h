// What the benchmarks against exiftool share: one exiftool process answering commands through
// -stay_open (its start-up not counted), and a plain output file written as exiftool writes its
// own (no fsync).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "meridel_files/output_file.h"

namespace meridel_bench {

namespace fs = std::filesystem;

// A plain file written with stdio and not flushed to the disk, as exiftool writes its output:
// the two edits do the same work (the save protocol's verify and fsync are left out).
class PlainFileOutput final : public ipFilesNs::OutputFile {
  public:
    explicit PlainFileOutput(const fs::path& path) : file_(std::fopen(path.c_str(), "wb")) {
        if (!file_) error_ = "cannot create " + path.string();
    }
    ~PlainFileOutput() override {
        if (file_) std::fclose(file_);
    }
    bool Write(std::span<const std::uint8_t> bytes) override {
        if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            if (error_.empty()) error_ = "write failed";
            return false;
        }
        size_ += bytes.size();
        return true;
    }
    std::uint64_t Size() const override { return size_; }
    const std::string& Error() const override { return error_; }

  private:
    std::FILE* file_;
    std::uint64_t size_ = 0;
    std::string error_;
};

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
