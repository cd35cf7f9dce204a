// Figures of the update channel: how fast a signature over a large archive is checked (against how fast
// the file can be read at all), and where the time of a download-and-install goes (the network against
// everything after it). Prints figures; decides nothing.

#include "core/minisign.hpp"
#include "core/updater.hpp"
#include "linux/update_system.hpp"
#include "tests/update/update_server.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using namespace neugeut::host;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts the user and kernel time of every thread in the process, so work handed to a helper
// thread is included. Only the difference between two calls is used.
double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The best wall-clock time of `runs` runs, and the processor time of that run: on a busy machine the
// wall clock measures the machine's load as much as the work, the processor time only the work.
struct Timing {
    // Starts above any real run, so the first run always replaces it.
    double wall = 1e9;
    double cpu = 0;
};

// Both figures come from the same run: wall times of 0.30, 0.20 and 0.25 s give 0.20 s and the
// processor time of the second run, even if another run used less. `work` is called `runs` times,
// so it must be repeatable.
Timing best_of(int runs, const std::function<void()>& work) {
    Timing best;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const double cpu_start = cpu_seconds();
        work();
        const double wall = seconds_since(start);
        if (wall < best.wall)
            best = {wall, cpu_seconds() - cpu_start};
    }
    return best;
}

} // namespace

int main() {
    constexpr std::size_t MIB = 1024 * 1024;
    // The rates and texts printed below spell this size out as 100, so they have to change along
    // with it.
    constexpr std::size_t SIZE = 100 * MIB;
    // mkdtemp writes the final name over the X's in place, so this string must be writable and
    // holds the real folder afterwards.
    std::string pattern = (fs::temp_directory_path() / "update-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    const fs::path folder = pattern;
    const auto in = "cd '" + folder.string() + "' && ";

    // 100 MiB that does not compress, as an archive of pictures and programs mostly is not.
    {
        // A fixed seed gives the same bytes on each run of the bench, so figures stay comparable.
        std::mt19937_64 random(42);
        // 131072 words of 8 bytes make 1 MiB, and the loop writes that block 100 times with fresh
        // numbers. The stream closes with this scope, which flushes the file before minisign reads
        // it.
        std::vector<std::uint64_t> block(MIB / 8);
        std::ofstream out(folder / "payload.bin", std::ios::binary);
        for (std::size_t written = 0; written < SIZE; written += MIB) {
            for (auto& word : block)
                word = random();
            out.write(reinterpret_cast<const char*>(block.data()), MIB);
        }
    }
    // -W makes a key without a password, so no prompt stops the bench. The same payload is signed
    // twice, prehashed by default and in the legacy form with -l.
    testing::run_or_throw(
        in + "minisign -G -W -p k.pub -s k.key && minisign -S -s k.key -m payload.bin -x ed.sig && "
             "minisign -S -l -s k.key -m payload.bin -x legacy.sig");
    auto key = *minisign::public_key_from_setting(
        testing::run_or_throw("base64 -w0 '" + (folder / "k.pub").string() + "'"));
    linux_system::LinuxUpdateSystem system;

    // The baseline for the verify figures. Taking the best of three keeps a slow first read,
    // before the pages are cached, out of the result.
    const auto read = best_of(3, [&] {
        const int fd = ::open((folder / "payload.bin").c_str(), O_RDONLY);
        std::vector<char> buffer(MIB);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    });
    std::printf(
        "update bench: reading the 100 MiB file (page cache): %.0f MiB/s (%.0f MiB/s of processor time)\n",
        100 / read.wall, 100 / read.cpu);
    for (const char* form : {"ed.sig", "legacy.sig"}) {
        std::ifstream text_file(folder / form);
        std::string text((std::istreambuf_iterator<char>(text_file)), {});
        auto signature = *minisign::parse_signature(text);
        // Mapping the file is part of each timed run, as opening it is in the baseline; parsing
        // the signature is not.
        const auto verify = best_of(3, [&] {
            auto mapped = system.map(folder / "payload.bin").value();
            // A rejected signature ends the bench, since the time of a failed check would say
            // nothing about speed.
            if (!minisign::verify(key, signature, mapped->bytes()))
                std::abort();
        });
        std::printf("update bench: verifying a %s signature over 100 MiB: %.0f MiB/s (%.0f MiB/s of "
                    "processor time)\n",
                    signature.prehashed ? "prehashed (ED)" : "legacy (Ed)", 100 / verify.wall,
                    100 / verify.cpu);
    }

    // Download and install of a 100 MiB bundle over loopback HTTPS: the network part against the rest.
    const auto top = folder / "release/neugeut-desktop-9.9.9-linux-x86_64";
    fs::create_directories(top / "bin");
    std::ofstream(top / "bundle.json") << R"({"kind":"bundle","version":"9.9.9","platform":"linux-x86_64"})";
    std::ofstream(top / "bin/neugeut-desktop") << "#!/bin/sh\n";
    // Moves the payload instead of writing it again, so the measurements that read it from the
    // folder must come before this.
    fs::rename(folder / "payload.bin", top / "payload.bin");
    testing::run_or_throw(in + "tar -C release -czf b.tar.gz neugeut-desktop-9.9.9-linux-x86_64 && "
                               "minisign -S -s k.key -m b.tar.gz");
    const auto root = folder / "home/neugeut-desktop";
    fs::create_directories(root / "versions/0.1.1/bin");
    std::ofstream(root / "versions/0.1.1/bundle.json") << R"({"kind":"bundle","version":"0.1.1"})";
    std::ofstream(root / "versions/0.1.1/bin/neugeut-desktop") << "x";
    // The target is relative to the link's own folder, so it resolves to `versions/0.1.1` under
    // `root`.
    fs::create_directory_symlink("versions/0.1.1", root / "current");
    testing::TestAuthority authority;
    testing::UpdateServer server(authority);
    std::ifstream archive(folder / "b.tar.gz", std::ios::binary);
    // The archive is loaded into memory here, before the clock starts.
    server.serve("/b.tar.gz", std::string(std::istreambuf_iterator<char>(archive), {}));
    server.serve(
        "/latest.json",
        nlohmann::json(
            {{"version", "9.9.9"},
             {"platforms",
              {{"linux-x86_64",
                {{"url", server.url("/b.tar.gz")},
                 {"signature",
                  testing::run_or_throw("base64 -w0 '" + (folder / "b.tar.gz.minisig").string() + "'")}}}}}})
            .dump());
    linux_system::LinuxUpdateSystem installed(
        {.program = root / "current/bin/neugeut-desktop", .test_authorities = authority.authority()});
    updates::Updater updater(
        {.manifest_url = server.url("/latest.json"),
         .public_key = testing::run_or_throw("base64 -w0 '" + (folder / "k.pub").string() + "'"),
         .running_version = "0.1.1"},
        installed);
    // A null handle means there is no update to install, which counts as a failure here because
    // 9.9.9 is offered to a running 0.1.1.
    auto handle = updater.check({});
    if (!handle || handle->is_null()) {
        std::printf("update bench: the check failed\n");
        return 1;
    }
    Clock::time_point downloaded;
    const auto start = Clock::now();
    auto done = updater.download_and_install({{"rid", (*handle)["rid"]}, {"channel", "bench"}},
                                             [&](nlohmann::ordered_json event) {
                                                 // Each Progress event overwrites the time, so the
                                                 // last one marks the end of receiving.
                                                 if (event["event"] == "Progress")
                                                     downloaded = Clock::now();
                                             });
    const double total = seconds_since(start);
    if (!done) {
        std::printf("update bench: the install failed: %s\n", done.error().message.c_str());
        return 1;
    }
    // With the last progress at 1.0 s and a total of 2.5 s, this prints 1.00 s receiving at 100
    // MiB/s and 1.50 s for the rest. The payload hardly compresses, so the archive is taken as 100
    // MiB.
    const double network = std::chrono::duration<double>(downloaded - start).count();
    std::printf("update bench: download and install of a 100 MiB bundle over loopback HTTPS: %.2f s in all, "
                "%.2f s receiving (%.0f MiB/s), %.2f s verifying, unpacking and switching\n",
                total, network, 100 / network, total - network);
    fs::remove_all(folder);
    return 0;
}
