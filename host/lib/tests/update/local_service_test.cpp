// The local service as the application runs it: stand-in programs that behave as the service does (or
// fails to), and a listener that already answers on the port.

#include "core/local_service.hpp"
#include "linux/local_service.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <set>
#include <thread>

namespace neugeut::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LocalServicePlan, OnlyALoopbackHttpBackendIsTheLocalService) {
    EXPECT_EQ(local_service::port_of("http://127.0.0.1:54321"), 54321);
    EXPECT_EQ(local_service::port_of("http://localhost:8000/"), 8000);
    EXPECT_EQ(local_service::port_of("http://127.0.0.1"), 80);
    for (const char* other : {"https://abc.supabase.co", "https://127.0.0.1:54321",
                              "http://192.168.0.2:54321", "http://127.0.0.1:99999", "아무 말"})
        EXPECT_FALSE(local_service::port_of(other)) << other;

    const auto found = [](std::set<fs::path> present) {
        return [present](const fs::path& path) { return present.contains(path); };
    };
    EXPECT_EQ(local_service::find_program("/b/versions/1/bin/neugeut-desktop",
                                          found({"/b/versions/1/bin/neugeut-service"})),
              "/b/versions/1/bin/neugeut-service");
    EXPECT_EQ(local_service::find_program("/w/build/host/lib/neugeut-desktop",
                                          found({"/w/build/service/neugeut-service"})),
              "/w/build/service/neugeut-service");
    EXPECT_FALSE(local_service::find_program("/usr/bin/neugeut-desktop", found({})));
    EXPECT_EQ(local_service::plan(54321, "/x/neugeut-service", "/home/u/.local/share/neugeut").arguments,
              (std::vector<std::string>{"--port", "54321", "--address", "127.0.0.1", "--data-dir",
                                        "/home/u/.local/share/neugeut", "--seed-demo"}));
}

// A free loopback port (free a moment ago).
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class LocalServiceRun : public ::testing::Test {
  protected:
    fs::path folder;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "local-service-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path script(const std::string& name, const std::string& body) {
        const auto path = folder / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    local_service::Plan plan_for(const fs::path& program, int port) {
        return local_service::plan(port, program, folder / "data");
    }
};

TEST_F(LocalServiceRun, StartsTheServiceWaitsForItAndStopsItOnQuit) {
    const auto stopped = folder / "stopped";
    const auto program =
        script("service", "trap 'echo stopped > " + stopped.string() + "; exit 0' TERM\necho \"$@\" > " +
                              (folder / "arguments").string() +
                              "\necho 'listening on http://127.0.0.1:1'\nwhile :; do sleep 0.05; done");
    std::vector<std::string> failures;
    {
        linux_system::LocalService service(plan_for(program, free_port()),
                                           [&](std::string problem) { failures.push_back(problem); });
        EXPECT_GT(service.child(), 0);
        EXPECT_TRUE(service.wait_until_settled(10s));
    }
    EXPECT_EQ(failures, std::vector<std::string>{});
    std::ifstream arguments(folder / "arguments");
    std::string line;
    std::getline(arguments, line);
    EXPECT_TRUE(line.starts_with("--port ")) << line;
    EXPECT_TRUE(line.ends_with("--seed-demo")) << line;
    EXPECT_TRUE(fs::exists(stopped)) << "the service was asked to stop";
}

TEST_F(LocalServiceRun, SaysWhyItCouldNotStart) {
    struct Case {
        std::string name;
        std::function<fs::path()> program;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no program", [&] { return folder / "nowhere/neugeut-service"; },
         "로컬 서비스를 시작하지 못했어요: 서비스 프로그램이 없어요 (" +
             (folder / "nowhere/neugeut-service").string() + ")"},
        {"it ends at once", [&] { return script("ends", "echo 'address already in use' >&2\nexit 3"); },
         "로컬 서비스를 시작하지 못했어요: 서비스가 바로 끝났어요 (종료 코드 3): address already in use"},
        {"it never gets ready", [&] { return script("silent", "exec sleep 30"); },
         "로컬 서비스를 시작하지 못했어요: 서비스가 0초 안에 준비되지 않았어요"},
    };
    for (const auto& c : cases) {
        std::promise<std::string> failure;
        auto reported = failure.get_future();
        linux_system::LocalService service(
            plan_for(c.program(), free_port()), [&](std::string problem) { failure.set_value(problem); },
            300ms);
        ASSERT_EQ(reported.wait_for(20s), std::future_status::ready) << c.name;
        EXPECT_EQ(reported.get(), c.message) << c.name;
        EXPECT_FALSE(service.wait_until_settled(0ms));
    }
}

TEST_F(LocalServiceRun, UsesAServiceThatAlreadyAnswers) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread answering([listener] {
        const int connection = ::accept(listener, nullptr, nullptr);
        char request[512];
        (void)::recv(connection, request, sizeof request, 0);
        constexpr std::string_view answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        (void)::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(connection);
    });
    const auto program = script("never-started", "touch " + (folder / "started").string());
    linux_system::LocalService service(plan_for(program, ntohs(address.sin_port)), [](std::string) {});
    answering.join();
    ::close(listener);
    EXPECT_EQ(service.child(), 0);
    EXPECT_TRUE(service.wait_until_settled(0ms));
    EXPECT_FALSE(fs::exists(folder / "started"));
}

} // namespace
} // namespace neugeut::host
