// The local service as the application runs it: stand-in programs that behave as the service does (or
// fails to), and a listener that already answers on the port.

#include "core/local_service.hpp"
#include "linux/local_service.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace neugeut::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LocalServicePlan, OnlyALoopbackHttpBackendIsTheLocalService) {
    EXPECT_EQ(local_service::port_of("http://127.0.0.1:54321"), 54321);
    EXPECT_EQ(local_service::port_of("http://localhost:8000/"), 8000);
    // With no port in the address, the http default of 80 is the answer.
    EXPECT_EQ(local_service::port_of("http://127.0.0.1"), 80);
    // Each address fails for a reason of its own: a remote host, https even on loopback, a private
    // network address that is not loopback, a port above 65535, and text that is no address at
    // all.
    for (const char* other : {"https://abc.supabase.co", "https://127.0.0.1:54321",
                              "http://192.168.0.2:54321", "http://127.0.0.1:99999", "아무 말"})
        EXPECT_FALSE(local_service::port_of(other)) << other;

    // Plays the file system for find_program, so no program has to exist on disk. The set is
    // captured by value because the returned lambda outlives the parameter.
    const auto found = [](std::set<fs::path> present) {
        return [present](const fs::path& path) { return present.contains(path); };
    };
    // Installed layout: the service lies in the same bin folder as the application.
    EXPECT_EQ(local_service::find_program("/b/versions/1/bin/neugeut-desktop",
                                          found({"/b/versions/1/bin/neugeut-service"})),
              "/b/versions/1/bin/neugeut-service");
    // Build tree layout: from host/lib the service is found in the sibling folder service, under
    // the same build folder.
    EXPECT_EQ(local_service::find_program("/w/build/host/lib/neugeut-desktop",
                                          found({"/w/build/service/neugeut-service"})),
              "/w/build/service/neugeut-service");
    EXPECT_FALSE(local_service::find_program("/usr/bin/neugeut-desktop", found({})));
    // The exact order counts here: the run tests below look for --port at the start of the
    // argument line and --seed-demo at its end.
    EXPECT_EQ(local_service::plan(54321, "/x/neugeut-service", "/home/u/.local/share/neugeut").arguments,
              (std::vector<std::string>{"--port", "54321", "--address", "127.0.0.1", "--data-dir",
                                        "/home/u/.local/share/neugeut", "--seed-demo"}));
    // Moved to another port, it keeps its program and its data.
    auto with_key = local_service::plan(54321, "/x/neugeut-service", "/d");
    // Arguments added after plan() made the list must survive on_port, so a move may change the
    // port's value and nothing else in the list.
    with_key.arguments.insert(with_key.arguments.end(), {"--publishable-key", "k"});
    EXPECT_EQ(with_key.on_port(40001).arguments,
              (std::vector<std::string>{"--port", "40001", "--address", "127.0.0.1", "--data-dir", "/d",
                                        "--seed-demo", "--publishable-key", "k"}));
    // The plan holds its port twice, as a number and as an argument, and both have to move
    // together.
    EXPECT_EQ(with_key.on_port(40001).port, 40001);
}

TEST(LocalServicePlan, OnlyTheServiceItselfIsTakenForTheLocalService) {
    // The name must be a JSON string equal to neugeut-service. An array holding that string, the
    // bare word without JSON and an empty body all answer false, and none of them may throw.
    const struct {
        const char* body;
        bool ours;
    } cases[] = {
        {R"({"name":"neugeut-service","description":"느긋살이 로컬 서비스"})", true},
        // The hosted service's own stack answers the same address.
        {R"({"version":"v2.170.0","name":"GoTrue","description":"GoTrue is a user registration API"})",
         false},
        {R"({"message":"No API key found in request"})", false},
        {R"({"name":["neugeut-service"]})", false},
        {"neugeut-service", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(local_service::names_the_local_service(c.body), c.ours) << c.body;
}

TEST(LocalServicePlan, RestartsAtOnceThenWithAGrowingPauseAndGivesUpOnACrashLoop) {
    local_service::RestartSchedule schedule;
    std::vector<std::chrono::milliseconds> pauses;
    // after_end takes how long the run lasted and gives the pause before the next start, or
    // nothing once the schedule gives up. Runs of 1 s count as crashes, so the loop collects each
    // pause and ends only because the schedule does.
    for (auto pause = schedule.after_end(1s); pause; pause = schedule.after_end(1s))
        pauses.push_back(*pause);
    EXPECT_EQ(pauses, local_service::RestartSchedule::default_pauses());
    // front() below needs a pause to read, and the comparison loop needs at least three to compare
    // anything.
    ASSERT_GE(pauses.size(), 3u);
    EXPECT_EQ(pauses.front(), 0ms);
    // The first comparison is the third pause with the second, so how the second relates to the
    // immediate first restart is left open.
    for (std::size_t i = 2; i < pauses.size(); ++i)
        EXPECT_GT(pauses[i], pauses[i - 1]);
    EXPECT_FALSE(schedule.after_end(1s)) << "a crash loop stays given up";

    // A run that lasted starts the count afresh.
    local_service::RestartSchedule calm({0ms, 100ms}, 30s);
    EXPECT_EQ(calm.after_end(1s), 0ms);
    EXPECT_EQ(calm.after_end(1s), 100ms);
    // Both pauses are spent by now, and another 1 s run would give nothing. A run of 31 s is past
    // the 30 s mark, so the schedule begins again at 0 ms.
    EXPECT_EQ(calm.after_end(31s), 0ms);
    EXPECT_EQ(
        local_service::crash_loop_message("신호 9"),
        "로컬 서비스가 계속 멈춰서 더 이상 다시 시작하지 않아요 (신호 9). 앱을 끝냈다가 다시 켜 주세요.");
}

int free_port() {
    // value() throws when no port was found, which fails the test at once instead of handing on a
    // useless number.
    return linux_system::free_port().value();
}

// Gives each test a temporary folder for its shell scripts and for the files they write. The
// scripts run as separate processes, so those files are how a test learns which arguments they got
// and whether they were asked to stop.
class LocalServiceRun : public ::testing::Test {
  protected:
    fs::path folder;
    void SetUp() override {
        // mkdtemp writes the real name over the X characters, so it needs a writable buffer, and
        // the pattern holds the folder's path afterwards.
        std::string pattern = (fs::temp_directory_path() / "local-service-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    // Runs after the test body has returned, so a LocalService declared there is already destroyed
    // when its folder goes.
    void TearDown() override { fs::remove_all(folder); }

    fs::path script(const std::string& name, const std::string& body) {
        const auto path = folder / name;
        // The stream is a temporary and closes at the end of this statement. Linux refuses to
        // execute a file that is still open for writing.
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
    // The script leaves a mark on SIGTERM, writes down its arguments, announces that it listens
    // and then idles. It sleeps in short steps because a shell runs a trap only after its
    // foreground command ends, so a long sleep would delay the stop.
    const auto program =
        script("service", "trap 'echo stopped > " + stopped.string() + "; exit 0' TERM\necho \"$@\" > " +
                              (folder / "arguments").string() +
                              "\necho 'listening on http://127.0.0.1:1'\nwhile :; do sleep 0.05; done");
    // Declared before the service because the callback refers to it and must not outlive it.
    std::vector<std::string> failures;
    {
        // The inner scope ends the service before the checks below. Its destructor is the quit
        // that the stopped file bears witness to.
        linux_system::LocalService service(plan_for(program, free_port()),
                                           [&](std::string problem) { failures.push_back(problem); });
        EXPECT_GT(service.child(), 0);
        EXPECT_TRUE(service.wait_until_settled(10s));
    }
    EXPECT_EQ(failures, std::vector<std::string>{});
    std::ifstream arguments(folder / "arguments");
    std::string line;
    std::getline(arguments, line);
    // The port and the data folder differ from run to run, so only the fixed ends of the line are
    // compared.
    EXPECT_TRUE(line.starts_with("--port ")) << line;
    EXPECT_TRUE(line.ends_with("--seed-demo")) << line;
    // Only the TERM trap writes this file; a service killed outright would leave none.
    EXPECT_TRUE(fs::exists(stopped)) << "the service was asked to stop";
}

TEST_F(LocalServiceRun, SaysWhyItCouldNotStart) {
    struct Case {
        std::string name;
        std::function<fs::path()> program;
        std::string message;
    };
    // The second message joins the exit code with what the script wrote to stderr. In the third
    // case exec replaces the shell with sleep, so a signal to the child reaches the sleeping
    // process itself.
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
        // A promise takes one value, and a second set_value would throw, so each case also relies
        // on the failure being reported once.
        std::promise<std::string> failure;
        auto reported = failure.get_future();
        // The last argument is the time allowed for getting ready. 300 ms in whole seconds is 0,
        // which is why the third message speaks of 0초.
        linux_system::LocalService service(
            plan_for(c.program(), free_port()), [&](std::string problem) { failure.set_value(problem); },
            300ms);
        // Stops the test here if nothing was reported, since get() would then block without end.
        ASSERT_EQ(reported.wait_for(20s), std::future_status::ready) << c.name;
        EXPECT_EQ(reported.get(), c.message) << c.name;
        // A failed start counts as settled but not as running, so even a zero wait answers false.
        EXPECT_FALSE(service.wait_until_settled(0ms));
    }
}

// A loopback listener on a port of its own that answers every connection with `answer` (none: it
// accepts and says nothing), until it goes.
class Listener {
  public:
    explicit Listener(std::optional<std::string> answer) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, which lets the kernel choose a free one;
        // getsockname reads the choice back below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Listening starts before the thread does, so a connection made right after the
        // constructor waits in the backlog instead of being refused.
        EXPECT_EQ(::listen(m_fd, 8), 0);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        m_thread = std::thread([this, answer = std::move(answer)] {
            for (;;) {
                const int connection = ::accept(m_fd, nullptr, nullptr);
                // accept fails once the destructor has shut the socket down, and that is how this
                // loop ends.
                if (connection < 0)
                    return;
                // Whatever is asked gets the same answer. The request is still read first, because
                // closing a socket with unread input resets the connection and the answer could be
                // lost.
                char request[512];
                (void)::recv(connection, request, sizeof request, 0);
                // MSG_NOSIGNAL turns a peer that has already hung up into an error return;
                // otherwise SIGPIPE would end the whole test program.
                if (answer)
                    (void)::send(connection, answer->data(), answer->size(), MSG_NOSIGNAL);
                ::close(connection);
            }
        });
    }
    // The order matters: shutdown wakes the blocked accept, join waits for the thread, and only
    // then is the descriptor closed, so its number cannot be reused while the thread still holds
    // it.
    ~Listener() {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    int port = 0;

  private:
    int m_fd = -1;
    std::thread m_thread;
};

std::string http_answer(std::string_view status, std::string_view body) {
    return "HTTP/1.1 " + std::string(status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + std::string(body);
}

TEST_F(LocalServiceRun, UsesALocalServiceThatAlreadyAnswersAndLeavesItAlone) {
    Listener running(http_answer("200 OK", R"({"name":"neugeut-service"})"));
    // Starting this program would leave a file behind, which shows a start that child() alone
    // could miss.
    const auto program = script("never-started", "touch " + (folder / "started").string());
    std::vector<local_service::ServiceStatus> statuses;
    {
        linux_system::LocalService service(
            plan_for(program, running.port), [](std::string) {}, 60s,
            {.on_status = [&](auto status) { statuses.push_back(status); }, .restarts = {}});
        // Zero means that no process was started here, so there is none to stop on quit either.
        EXPECT_EQ(service.child(), 0);
        EXPECT_EQ(service.port(), running.port);
        // A zero wait is enough because the running service was already recognised during
        // construction.
        EXPECT_TRUE(service.wait_until_settled(0ms));
    }
    EXPECT_FALSE(fs::exists(folder / "started"));
    EXPECT_TRUE(statuses.empty());
}

TEST_F(LocalServiceRun, AnotherProgramOnThePortMovesTheServiceToAFreeOne) {
    // The announced address names port 1 whatever port was passed, so port() has to come from the
    // plan and not from this line. Writing with > replaces the file at each start, so it holds the
    // arguments of the current round.
    const auto program =
        script("service", "echo \"$@\" > " + (folder / "arguments").string() +
                              "\necho 'listening on http://127.0.0.1:1'\nwhile :; do sleep 0.05; done");
    // Three ways of not being the service: an error without a name, a good answer with another
    // name, and a connection closed without a word.
    const std::optional<std::string> others[] = {
        http_answer("404 Not Found", R"({"message":"no such address"})"),
        http_answer("200 OK", R"({"name":"GoTrue"})"),
        std::nullopt,
    };
    for (const auto& other : others) {
        // Declared before the service so that the port stays taken for as long as the service
        // lives.
        Listener holder(other);
        linux_system::LocalService service(plan_for(program, holder.port), [](std::string) {});
        ASSERT_TRUE(service.wait_until_settled(10s));
        EXPECT_GT(service.child(), 0);
        EXPECT_NE(service.port(), holder.port);
        EXPECT_EQ(service.address(), "http://127.0.0.1:" + std::to_string(service.port()));
        std::ifstream arguments(folder / "arguments");
        std::string line;
        std::getline(arguments, line);
        // The space after the number keeps port 4000 from matching 40001.
        EXPECT_TRUE(line.starts_with("--port " + std::to_string(service.port()) + " ")) << line;
    }
}

// Collects the statuses the supervisor reports, for a test to wait on.
struct Statuses {
    // Guards seen, because a status may arrive on another thread while the test reads the list.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<local_service::ServiceStatus> seen;

    // The callback keeps a pointer to this object, so a Statuses must be declared before the
    // service that reports to it.
    linux_system::Supervision supervision(local_service::RestartSchedule restarts) {
        return {.on_status =
                    [this](local_service::ServiceStatus status) {
                        {
                            std::lock_guard lock(mutex);
                            seen.push_back(std::move(status));
                        }
                        // Notified after the lock is released, so a woken waiter can take the
                        // mutex at once.
                        changed.notify_all();
                    },
                .restarts = std::move(restarts)};
    }
    // Counts from the first status and not from the call, so statuses that came earlier are
    // included. Answers false after 20 s.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return seen.size() >= count; });
    }
    std::vector<local_service::ServiceState> states() {
        std::lock_guard lock(mutex);
        std::vector<local_service::ServiceState> states;
        for (const auto& status : seen)
            states.push_back(status.state);
        return states;
    }
};

TEST_F(LocalServiceRun, AKilledServiceIsStartedAgainOnTheSamePortAndStoppedOnQuit) {
    const auto stopped = folder / "stopped";
    // Both files are appended to with >>, so the arguments of the first and the second run can be
    // compared line by line.
    const auto program =
        script("service", "trap 'echo stopped >> " + stopped.string() + "; exit 0' TERM\necho \"$@\" >> " +
                              (folder / "arguments").string() +
                              "\necho 'listening on http://127.0.0.1:1'\nwhile :; do sleep 0.05; done");
    Statuses statuses;
    const int port = free_port();
    {
        linux_system::LocalService service(
            plan_for(program, port), [](std::string) {}, 60s, statuses.supervision({}));
        ASSERT_TRUE(service.wait_until_settled(10s));
        const int first = service.child();
        // The check guards the kill below: a pid of 0 would send SIGKILL to the whole process
        // group, this test included.
        ASSERT_GT(first, 0);
        // SIGKILL cannot be trapped, so the first run leaves no stopped file and the one found
        // later comes from the second run.
        ASSERT_EQ(::kill(first, SIGKILL), 0);
        // Two statuses are expected, the loss and the recovery; the first start is not reported.
        ASSERT_TRUE(statuses.wait_for(2));
        using enum local_service::ServiceState;
        EXPECT_EQ(statuses.states(), (std::vector<local_service::ServiceState>{Away, Up}));
        EXPECT_GT(service.child(), 0);
        EXPECT_NE(service.child(), first);
        EXPECT_EQ(service.port(), port);
    }
    std::ifstream arguments(folder / "arguments");
    std::vector<std::string> lines;
    for (std::string line; std::getline(arguments, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], lines[1]) << "the same port and data";
    EXPECT_TRUE(fs::exists(stopped)) << "the service started again was asked to stop";
    EXPECT_EQ(statuses.states().size(), 2u) << "stopping it is no outage";
}

TEST_F(LocalServiceRun, ACrashLoopEndsInAMessageInsteadOfASpin) {
    // Up once, then every start ends at once.
    const auto runs = folder / "runs";
    // Each start adds a line and then counts them. The first finds 1 and keeps running, while the
    // second finds 2 and ends with code 1, as do those after it.
    const auto program =
        script("service", "echo run >> " + runs.string() + "\nif [ $(wc -l < " + runs.string() +
                              ") -gt 1 ]; then echo 'disk full' >&2; exit 1; fi\n"
                              "echo 'listening on http://127.0.0.1:1'\nwhile :; do sleep 0.05; done");
    Statuses statuses;
    linux_system::LocalService service(
        plan_for(program, free_port()), [](std::string) {}, 60s,
        statuses.supervision(local_service::RestartSchedule({0ms, 10ms, 20ms})));
    ASSERT_TRUE(service.wait_until_settled(10s));
    ASSERT_EQ(::kill(service.child(), SIGKILL), 0);
    // Away after the kill and after each of the three restarts that failed, then given up.
    ASSERT_TRUE(statuses.wait_for(5));
    using enum local_service::ServiceState;
    EXPECT_EQ(statuses.states(), (std::vector<local_service::ServiceState>{Away, Away, Away, Away, Stopped}));
    // The reason given is that of the last end, exit code 1, and not the signal 9 that began the
    // loop.
    EXPECT_EQ(statuses.seen.back().message, local_service::crash_loop_message("종료 코드 1"));
    std::ifstream counted(runs);
    // One first start and one restart for each of the three pauses make 4 lines.
    EXPECT_EQ(std::count(std::istreambuf_iterator<char>(counted), {}, '\n'), 4) << "no start after giving up";
    EXPECT_EQ(service.child(), 0);
}

} // namespace
} // namespace neugeut::host
