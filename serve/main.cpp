// zorvane-serve: the lookup as an HTTP service (see --help, options.cpp).
//
// One io_context, run by --threads threads, answers every connection; a
// thread of its own loads the data at SIGHUP; SIGTERM and SIGINT stop the
// service gracefully.

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <csignal>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/gbk.h"
#include "os/os.h"
#include "serve/dataset.h"
#include "serve/listener.h"
#include "serve/logs.h"
#include "serve/metrics.h"
#include "serve/options.h"
#include "serve/reloader.h"
#include "zorvane/database.h"

namespace {

namespace net = boost::asio;

// Each connection takes a descriptor: the soft limit (often 1024) is raised
// to the hard one, and the cap lowered when even that is too small.
std::size_t FitConnectionCap(std::size_t cap) {
  constexpr std::uint64_t kSpare = 64;  // the listener, the logs, the database, the signals
  const std::optional<std::uint64_t> limit = os::RaiseOpenFileLimit();
  if (!limit || *limit >= cap + kSpare) return cap;
  const std::uint64_t fitted = *limit > 2 * kSpare ? *limit - kSpare : kSpare;
  serve::LogEvent("the descriptor limit is " + std::to_string(*limit) + ": at most " +
                  std::to_string(fitted) + " connections");
  return static_cast<std::size_t>(fitted);
}

int Run(int argc, char** argv) {
  serve::Options options;
  if (const std::optional<int> done = serve::ParseOptions(argc, argv, &options)) return *done;

  // A client gone while its answer is written is an error of that
  // connection, not a signal to die of.
  os::IgnoreBrokenPipes();

  serve::Metrics metrics;
  std::unique_ptr<serve::AccessLog> access_log;
  if (!options.access_log.empty()) {
    std::string error;
    access_log = serve::AccessLog::Open(options.access_log, &metrics, &error);
    if (!access_log) {
      serve::LogEvent(error);
      return 1;
    }
  }

  serve::DataSlot data;
  const std::string path =
      options.database.empty() ? zorvane::DefaultDatabasePath() : options.database;
  serve::Reloader reloader(path, &data, &metrics, access_log.get());
  reloader.LoadNow();

  const unsigned threads =
      options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  net::io_context ioc(static_cast<int>(threads));
  // The signals and the stop's timer on a strand of their own: the
  // handlers and the cancels at the end never run at the same time. They
  // are made before the server, whose stop callback uses them, so that
  // they outlive it.
  const auto strand = net::make_strand(ioc);
  net::signal_set signals(strand, SIGHUP, SIGTERM, SIGINT);
  net::steady_timer stop_timer(strand);
  serve::ServerConfig config;
  config.max_body = options.max_body;
  config.read_timeout = options.read_timeout;
  config.idle_timeout = options.idle_timeout;
  config.max_connections = FitConnectionCap(options.max_connections);
  config.info_shows_path = options.info_shows_path;
  config.allowed_hosts = options.allowed_hosts;
  config.log_queries = options.log_queries;
  {
    std::error_code ec;
    config.spool_folder = std::filesystem::temp_directory_path(ec);
    if (ec) config.spool_folder = "/tmp";
  }
  metrics.spool.limit = options.max_spool;
  serve::Server server(ioc, config, data, metrics, access_log.get());
  std::string error;
  if (!server.Listen(options.address, options.port, &error)) {
    serve::LogEvent(error);
    return 1;
  }

  bool stopping = false;  // only touched on the strand
  std::function<void(const boost::system::error_code&, int)> on_signal =
      [&](const boost::system::error_code& ec, int signal) {
        if (ec) return;
        if (signal == SIGHUP) {
          if (!stopping) {
            serve::LogEvent("SIGHUP: reloading " + path);
            reloader.Request();
          }
        } else if (!stopping) {
          stopping = true;
          serve::LogEvent(std::string(signal == SIGTERM ? "SIGTERM" : "SIGINT") + ": stopping; " +
                          std::to_string(server.open_connections()) + " connections open");
          stop_timer.expires_after(options.stop_timeout);
          stop_timer.async_wait([&](const boost::system::error_code& wait_ec) {
            if (wait_ec) return;
            serve::LogEvent(std::to_string(server.open_connections()) +
                            " connections still open at the stop timeout; closing them");
            server.CloseAll();
          });
          // Once the last connection is gone, nothing is left to wait for:
          // with the signals and the timer cancelled, run() returns. The
          // io_context is never stopped: connections left in it would be
          // destroyed with it, after what they use.
          server.Stop([&] {
            net::post(strand, [&] {
              boost::system::error_code ignored;
              signals.cancel(ignored);
              stop_timer.cancel();
            });
          });
        } else {
          serve::LogEvent("a second stop signal: stopping now");
          server.CloseAll();
        }
        signals.async_wait(on_signal);
      };
  signals.async_wait(on_signal);

  server.Start();
  serve::LogEvent("listening on " + server.local_endpoint() + " with " + std::to_string(threads) +
                  (threads == 1 ? " thread" : " threads"));

  // A handler outside the sessions' own guard that throws ends its own
  // work only: the thread logs it and goes back to the others' (run() may
  // be called again after a handler's exception).
  const auto run = [&] {
    for (;;) {
      try {
        ioc.run();
        return;
      } catch (const std::exception& failure) {
        metrics.CountConnectionFailure();
        serve::LogEvent(std::string("a handler failed: ") + failure.what());
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(run);
  run();
  for (std::thread& t : pool) t.join();
  serve::LogEvent("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Every lookup judges its text as GBK, and the page's texts pass through it.
  if (const std::string why = os::GbkUnavailable(); !why.empty()) {
    serve::LogEvent("cannot convert GBK: " + why);
    return 1;
  }
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    // Out of memory, threads or descriptors at the start: one line, not an abort.
    serve::LogEvent(std::string("cannot run: ") + error.what());
    return 1;
  }
}
