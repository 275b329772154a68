// Temporary files that leave nothing behind, and the memory budget of the
// requests.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/base/MemoryBudget.h"
#include "platform/base/ScratchFile.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

using Folder = testing_support::ScratchFolder;
using testing_support::OpenFilesIn;

// With no name left in the folder, an open descriptor is the only trace of the file, so
// OpenFilesIn is what shows whether the space is still held.
TEST(ScratchFile, NothingIsLeftInTheFolderWhateverHappens) {
    Folder folder;
    {
        corvexa::ScratchFile file(folder.Path(), "export");
        EXPECT_TRUE(folder.Empty());  // removed from the folder as soon as made
        file.Write("first ");
        file.Write(std::string(100000, 'x'));
        EXPECT_EQ(file.Size(), 100006u);
        // The stream takes the file over, and from here the space lives as long as the stream
        // does. The 6 and 100000 bytes written above read back from the beginning.
        auto stream = corvexa::ScratchFile::IntoStream(std::move(file));
        std::string text((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "first " + std::string(100000, 'x'));
        EXPECT_EQ(OpenFilesIn(folder.Path()), 1);
    }
    EXPECT_EQ(OpenFilesIn(folder.Path()), 0);  // the stream gave the space back
    try {
        // The exception unwinds through the file's destructor, which has to release the space even
        // though the content was never handed on.
        corvexa::ScratchFile file(folder.Path(), "export");
        file.Write("half an answer");
        throw std::runtime_error("failed midway");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(OpenFilesIn(folder.Path()), 0);
    EXPECT_THROW(corvexa::ScratchFile("/nonexistent/folder", "export"), corvexa::ScratchFileError);
}

TEST(ScratchFile, LeftoversOfEndedProcessesAreRemovedAtStart) {
    Folder folder;
    // Yields a process id that was real but belongs to nobody now. The wait matters, since an
    // ended child keeps its id until it is collected.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);  // an ended process
    const std::string prefix(corvexa::kScratchFilePrefix);
    // The number after the prefix decides. An ended process or our own id means removal, while a
    // running process, something that is not a number, or a missing prefix means the file stays.
    // That leaves 2 of the 5 to remove.
    const struct {
        std::string name;
        bool removed;
    } files[] = {
        {prefix + std::to_string(child) + "-pages-abc123", true},
        {prefix + std::to_string(getpid()) + "-export-abc123", true},  // an earlier run under our process id
        {prefix + std::to_string(getppid()) + "-export-abc123", false},  // a running process
        {prefix + "x-export-abc123", false},
        {"report.pdf", false},
    };
    for (const auto& f : files) std::ofstream(folder.Path() + "/" + f.name) << "left";
    EXPECT_EQ(corvexa::RemoveScratchLeftovers(folder.Path()), 2);
    for (const auto& f : files) EXPECT_EQ(fs::exists(folder.Path() + "/" + f.name), !f.removed) << f.name;
    // A missing folder counts as nothing to remove, not as an error.
    EXPECT_EQ(corvexa::RemoveScratchLeftovers(folder.Path() + "/missing"), 0);
}

TEST(MemoryAccount, ALimitPassedIsAClearErrorAndChangesNothing) {
    // Shifting by 20 turns megabytes into bytes, so the account may hold 10 MB out of a pool of
    // 100 MB.
    corvexa::MemoryPool pool(100 << 20);
    corvexa::MemoryAccount account(10 << 20, "memoriaMaximaRelatorioMB", pool);
    // Only the addresses of these two matter: they tell the holders apart.
    int rows = 0, pages = 0;
    account.Set(&rows, 6 << 20);
    account.Set(&pages, 3 << 20);
    // 7 MB and 3 MB make exactly 10 MB, and reaching the limit is still allowed.
    account.Set(&rows, 7 << 20);  // a holder's figure replaces its last one
    EXPECT_EQ(account.Used(), 10u << 20);
    try {
        // 7 MB and 4 MB would make 11 MB. The refusal must leave the old 3 MB of pages in place,
        // in the account and in the pool alike.
        account.Set(&pages, 4 << 20);
        FAIL() << "no error";
    } catch (const corvexa::MemoryLimitExceeded& e) {
        EXPECT_STREQ(e.ClassName(), "MemoryLimitExceeded");
        EXPECT_NE(std::string(e.what()).find("more than 10 MB of memory, the limit set by memoriaMaximaRelatorioMB"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(account.Used(), 10u << 20);
    EXPECT_EQ(pool.InUse(), 10u << 20);
    // The 1 MB of rows and the untouched 3 MB of pages leave 4 MB in the pool.
    account.Set(&rows, 1 << 20);  // shrinking gives back at once
    EXPECT_EQ(pool.InUse(), 4u << 20);
}

TEST(MemoryAccount, RequestsTogetherStayWithinThePool) {
    corvexa::MemoryPool pool(20 << 20);
    {
        corvexa::MemoryAccount first(16 << 20, "memoriaMaximaRelatorioMB", pool);
        corvexa::MemoryAccount second(16 << 20, "memoriaMaximaRelatorioMB", pool);
        first.Set(&first, 12 << 20);
        try {
            // 12 MB is below the account's 16 MB, but the pool has only 8 MB left of its 20 MB.
            second.Set(&second, 12 << 20);  // within its own limit, not within what is left
            FAIL() << "no error";
        } catch (const corvexa::MemoryLimitExceeded& e) {
            EXPECT_NE(std::string(e.what()).find("hold 12 MB of memory, the most this process gives them (20 MB"),
                      std::string::npos)
                << e.what();
        }
        // The refused account stays usable and may take exactly what is left.
        second.Set(&second, 8 << 20);
        EXPECT_EQ(pool.InUse(), 20u << 20);
    }
    EXPECT_EQ(pool.InUse(), 0u);  // accounts give everything back when they go

    // Many threads taking and giving: the pool never passes its capacity.
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Eight accounts of up to 4 MB can ask for 32 MB together, so the pool of 20 MB may
            // refuse as well. Each account ends with its thread and returns what it holds.
            corvexa::MemoryAccount account(4 << 20, "memoriaMaximaRelatorioMB", pool);
            for (int i = 0; i < 2000; ++i) {
                try {
                    // Asks for 1 to 5 MB in turn. Every fifth round is past the account's own
                    // limit, so refusals are certain whatever the timing of the threads.
                    account.Set(&account, static_cast<std::uint64_t>((i % 5) + 1) << 20);
                } catch (const corvexa::MemoryLimitExceeded&) {
                    ++refused;
                }
                EXPECT_LE(pool.InUse(), pool.Capacity());
            }
        });
    // The totals below are final only once every thread has ended.
    for (auto& thread : threads) thread.join();
    EXPECT_GT(refused.load(), 0);  // 5 MB is past each account's own 4 MB
    EXPECT_EQ(pool.InUse(), 0u);
    EXPECT_GT(corvexa::MemoryPool::Process().Capacity(), 0u);
}

}  // namespace
