#pragma once

// Where database work runs: on threads of its own, each with its own connection, never on the io thread,
// so a slow statement (a large insert, a wait for another program's lock) holds up no other request. One
// writer, since the data file takes one write at a time anyway (and on PostgreSQL, where several instances
// each have one, the functions' code can keep relying on its work running in order); a few readers, which
// never wait for the writer. A piece of work is a function of the connection it runs on. It answers its
// request itself (an exchange may be answered from any thread) or hands on to its next step.
//
// This is the seam every handler goes through for data: REST reads and writes, procedures, auth and the
// server functions, on either storage engine (see database.hpp).

#include "db/database.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace neugeut::service::db {

class Pool {
  public:
    using Work = std::function<void(Database&)>;

    struct Settings {
        std::size_t readers = 2;
        // How long work may wait for another program's lock on the data file, counted from when it was
        // handed in: work queued behind a locked file fails together with the first, not one wait after
        // another.
        std::chrono::milliseconds lock_wait{2000};
    };

    // Makes one reading connection.
    using OpenReader = std::function<Result<std::unique_ptr<Database>>()>;

    // The writer works on the connection given (the service's own, with the schema in place); each reader
    // on a connection of its own (on SQLite, the data file opened for reading sharing the writer's kept
    // read lock; on PostgreSQL, a read-only one).
    static Result<std::unique_ptr<Pool>> start(Database& writer, const OpenReader& open_reader,
                                               Settings settings);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Work that may write, one piece at a time in the order handed in.
    void write(Work work);
    // Work that only reads, on whichever reader is free.
    void read(Work work);
    // Finishes the work already handed in, then ends the threads. Work handed in later is dropped.
    void stop();

  private:
    class Lane;
    Pool() = default;
    std::unique_ptr<Lane> m_writer;
    std::unique_ptr<Lane> m_readers;
    std::vector<std::unique_ptr<Database>> m_reader_connections;
};

} // namespace neugeut::service::db
