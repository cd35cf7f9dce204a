/*
 * Checks that tasks handed to a GtkMainThread run in posting order on the thread driving the loop,
 * that a throwing task doesn't stop the next one, and that a task still waiting at destruction is
 * dropped.
 */
#include "gtk/driver.hpp"
#include "gtk/gtk_shell.hpp"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace neugeut::host::gtk {
namespace {

TEST(GtkMainThread, RunsEveryPostFromOtherThreadsOnTheLoopInOrder) {
    GtkMainThread main_thread;
    const auto loop_thread = std::this_thread::get_id();
    constexpr int POSTS = 10'000;
    std::vector<int> ran;
    bool all_on_loop_thread = true;
    std::thread worker([&] {
        for (int n = 0; n < POSTS; ++n) {
            // `n` is copied because the worker moves on to the next number long before the loop
            // runs this task.
            main_thread.post([&, n] {
                all_on_loop_thread = all_on_loop_thread && std::this_thread::get_id() == loop_thread;
                ran.push_back(n);
            });
        }
    });
    EXPECT_TRUE(driver::run_until([&] { return ran.size() == POSTS; }, std::chrono::seconds(20)));
    worker.join();
    EXPECT_TRUE(all_on_loop_thread);
    for (int n = 0; n < POSTS; ++n)
        ASSERT_EQ(ran[n], n);
}

TEST(GtkMainThread, AFailingTaskDoesNotStopTheOthersAndNothingRunsAfterItIsGone) {
    int ran = 0;
    {
        GtkMainThread main_thread;
        main_thread.post([] { throw std::runtime_error("one bad task"); });
        main_thread.post([&] { ++ran; });
        EXPECT_TRUE(driver::run_until([&] { return ran == 1; }, std::chrono::seconds(5)));
        // The loop isn't driven again inside this scope, so the task is still waiting when
        // `main_thread` goes away.
        main_thread.post([&] { ++ran; });
    }
    // The condition stays false, so the loop turns for the full 50 ms and a leftover task would
    // get its chance to make `ran` 2.
    driver::run_until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace neugeut::host::gtk
