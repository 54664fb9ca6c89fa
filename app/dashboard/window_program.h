#pragma once
/** The windowed program, once the process has its `QGuiApplication`: the
 *  window's start-up and its whole life on the UI thread.
 *
 *  The first frame comes from the cache: the core (configuration, keyring,
 *  data client), the local cache and the archive file are read on other
 *  threads while the window is made, and no step before the window is shown
 *  waits on the network. Once the first frame is out, the network look-ups
 *  of start-up (the "Purpose" options, the Discord guild) run as background
 *  work and fill in what they find. When the window closes, the clients'
 *  threads are stopped and joined; every `gh` run and transfer in flight
 *  gives way to the stop within a few seconds. */
#include "app/core_startup.h"

#include <functional>

namespace parvelo {

class MainWindow;
struct DashboardContext;

struct WindowProgramOptions {
    /** The core's keyring, Discord hosts, Project client and data client options. */
    StartupOptions startup;
    /** Called on the UI thread once the window is filled and its handlers are
     *  installed, right before the event loop starts: tests and the bench
     *  watch the window from here. */
    std::function<void(MainWindow&, DashboardContext&)> before_run;
};

/** Runs the program until the window is closed and gives its exit status, 0.
 *  A `config.toml` that does not read or a `parvelo.db` that will not open
 *  is said in the window, which opens offline; a fatal failure of start-up
 *  (no window, no thread) ends the process (status 101). */
[[nodiscard]] int run_window_program(WindowProgramOptions options = {});

}  // namespace parvelo
