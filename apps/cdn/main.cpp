// kx-cdn: a development server for the launcher (lookup endpoint, static content, crash-report sink).
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <thread>

#include <CLI/CLI.hpp>

#include "CdnServer.h"

namespace {

// Written whole under another name and renamed, so a reader never sees half a port.
bool WritePortFile(const std::filesystem::path& file, int port) {
    // The temporary file is a sibling ("port" goes through "port.tmp"), so the rename stays within
    // one file system and replaces an older file in one step.
    const auto temporary = std::filesystem::path(file).concat(".tmp");
    {
        // The inner block closes the file before it is renamed.
        std::ofstream out(temporary, std::ios::trunc);
        out << port << '\n';
        // Flushing brings a write error, such as a full disk, to light while the old port file is
        // still untouched.
        if (!out.flush()) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    return !error;
}

// What the command line fills in; the texts left empty keep the settings' defaults.
struct CommandLine {
    CdnSettings settings;
    std::string content;
    std::string portFile;
    std::string cdn;
    std::string gray;
    std::string bugReport;
    std::string symbols;
    // In seconds, fractions allowed; SettingsOf turns it into milliseconds.
    double crashDelay = 0;
};

// CLI11 keeps references to these variables and fills them while parsing, so `line` must outlive
// the parse and stay where it is. capture_default_str records the value a variable has at this
// moment, so the settings' defaults must already be in place.
void AddOptions(CLI::App& app, CommandLine& line) {
    CdnSettings& settings = line.settings;
    app.add_option("--host", settings.host, "address to listen on")->capture_default_str();
    app.add_option("--port", settings.port, "port to listen on (0: any free port)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("--port-file", line.portFile, "write the port listened on to this file once listening");
    app.add_option("--lookup", settings.lookupPath, "path of the lookup endpoint")->capture_default_str();
    app.add_option("--content", line.content, "folder served as static files under /content")
        ->check(CLI::ExistingDirectory);
    app.add_option("--crash-log", settings.crashLog,
                   "file the crash reports (POST /crash, JSON, at most " +
                       std::to_string(CdnServer::MaximumReportBytes) + " bytes each) are appended to, one per line")
        ->capture_default_str();
    app.add_option("--symbols", line.symbols,
                   "symbol store (as kx-symbols fills it): native crash reports are kept with their frames named");
    app.add_option("--crash-delay", line.crashDelay,
                   "answer each crash report only this many seconds after keeping it (a slow report server)")
        ->check(CLI::Range(0.0, 3600.0));
    app.add_option("--error-code", settings.answer.ErrorCode, "lookup answer: ErrorCode")
        ->capture_default_str();
    app.add_option("--cdn", line.cdn, "lookup answer: cdn (default: this server's /content)");
    app.add_option("--gray", line.gray, "lookup answer: gray (default: the cdn root)");
    app.add_option("--type", settings.answer.type, "lookup answer: type (1: offline)")->capture_default_str();
    app.add_option("--bug-report-endpoint", line.bugReport,
                   "lookup answer: bug_report_endpoint (default: this server's /crash)");
    app.set_version_flag("--version", "kx-cdn " KX_VERSION);
}

CdnSettings SettingsOf(CommandLine& line) {
    CdnSettings& settings = line.settings;
    // The cast cuts off fractions of a millisecond: 1.5 becomes 1500 ms, 0.0004 becomes 0 and so
    // no delay.
    settings.crashDelay = std::chrono::milliseconds(static_cast<long long>(line.crashDelay * 1000));
    if (!line.content.empty()) settings.content = line.content;
    if (!line.symbols.empty()) settings.symbols = line.symbols;
    if (!line.cdn.empty()) settings.answer.cdn = line.cdn;
    if (!line.gray.empty()) settings.answer.gray = line.gray;
    if (!line.bugReport.empty()) settings.answer.bug_report_endpoint = line.bugReport;
    return std::move(settings);
}

// A client that hangs up mid-answer must not end the server; SIGINT and SIGTERM stop it cleanly.
sigset_t BlockStopSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits the mask of the one that starts it. Blocking here, before the server
    // has any threads, leaves the signals pending for sigwait instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

// Serves until a stop signal arrives or the server ends on its own.
bool Serve(CdnServer& server, const sigset_t& stopSignals) {
    // Run blocks the calling thread, so a second one waits for the signal and calls Stop, which
    // makes Run return.
    std::thread stopper([&] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.Stop();
    });
    const bool served = server.Run();
    // The signal is blocked in the stopper, so it ends the sigwait and not the process. If the
    // stopper has already taken a signal, this one has no effect and the join returns once Stop is
    // done. Without the join, destroying the running thread object would terminate the program.
    if (stopper.joinable()) {
        // Wakes the stopper when the server ended on its own.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    return served;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"kx-cdn: lookup endpoint, static content and crash-report sink for the launcher"};
    CommandLine line;
    AddOptions(app, line);
    CLI11_PARSE(app, argc, argv);
    // Must come before anything that starts a thread, hence ahead of the server.
    const sigset_t stopSignals = BlockStopSignals();

    CdnServer server(SettingsOf(line));
    if (!server.Bind()) return 1;
    // The lookup path is read back from the option because SettingsOf has moved line.settings
    // away; when the option was not given, its captured default is returned.
    std::cout << "kx-cdn: listening on " << server.Url("") << ", lookup "
              << server.Url(app.get_option("--lookup")->as<std::string>()) << std::endl;
    // Written after Bind, as the number behind port 0 is not known earlier. A failure ends the
    // program before it serves anything.
    if (!line.portFile.empty() && !WritePortFile(line.portFile, server.port())) {
        std::cerr << "kx-cdn: cannot write the port file " << line.portFile << "\n";
        return 1;
    }
    const bool served = Serve(server, stopSignals);
    std::cout << "kx-cdn: stopped" << std::endl;
    return served ? 0 : 1;
}
