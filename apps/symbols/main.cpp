// kx-symbols: publishes code images' debug files into a symbol store laid out by build id, from which the
// report server names native crash frames.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "packaging/SymbolStore.h"

int main(int argc, char** argv) {
    CLI::App app{"kx-symbols: publishes debug files into a symbol store by build id"};
    std::string store;
    std::vector<std::string> files;
    app.add_option("--store", store, "the symbol store folder (made when missing)")->required();
    app.add_option("files", files, "debug files (or images with their debug sections)")->required();
    app.set_version_flag("--version", "kx-symbols " KX_VERSION);
    CLI11_PARSE(app, argc, argv);

    const SymbolStore symbols(store);
    int failed = 0;
    for (const auto& file : files) {
        try {
            std::cout << file << " -> " << symbols.Publish(file).string() << "\n";
        } catch (const std::exception& e) {
            std::cerr << "kx-symbols: " << e.what() << "\n";
            failed = 1;
        }
    }
    return failed;
}
