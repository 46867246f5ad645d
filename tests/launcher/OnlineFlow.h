/*
 * Sets up an online launcher run and reads back what it did. A test calls PublishBoth and StartCdn
 * and then StartOnline, which needs the running server because it writes that server's address
 * into the config. Afterwards Count looks at the captured log, ContentRequests at the server's own
 * request list, and Asked at the download question. The free functions supply repeatable file
 * contents and the sizes and wording a test expects.
 */
#pragma once
// The online road's setting for the flow tests: two packages published to a CDN folder, a kx-cdn (the
// lookup, and the content unless another server is named) and the launcher's scene started on it.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/CdnProcess.h"
#include "LauncherScene.h"
#include "platform/base/Format.h"

namespace KXTest {

// Repeatable text whose letters step by 7 modulo 26. Since 7 and 26 share no factor, all letters
// appear before the pattern repeats. With seed 'g' (103) it starts at 103 % 26 = 25, 'z', followed
// by 110 % 26 = 6, 'g'.
inline std::string Filler(std::size_t size, char seed) {
    std::string text(size, seed);
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + static_cast<std::size_t>(seed)) % 26);
    return text;
}

// Sums the manifest sizes of the bundles whose file name starts with a given name and an
// underscore, so "ui" matches "ui_x" but not "uikit_x". A name listed twice is counted twice.
inline std::int64_t BundleBytes(const BuildResult& build, const std::vector<std::string>& names) {
    std::int64_t bytes = 0;
    for (const auto& bundle : build.manifest.Bundles())
        for (const auto& name : names)
            if (bundle.fileName.starts_with(name + "_")) bytes += static_cast<std::int64_t>(bundle.fileSize);
    return bytes;
}

// Sizes are shown in units of 1048576 bytes with two decimals, so 1572864 bytes reads as 1.50m.
inline std::string AskText(std::int64_t bytes) {
    return Base::Format("当前处于非wifi环境，是否继续下载？\n需要下载{0:.2f}m的资源", bytes / 1048576.0);
}

class OnlineFlowFixture : public LauncherSceneFixture {
protected:
    // "BasePackage": one code bundle; "DefaultPackage": a bundle tagged "buildin" and one without.
    void PublishBoth(bool baseBuiltIn = false) {
        base = Publish("BasePackage",
                       {{"Assets/ResourcesAB/AOTAssembly/allaot.txt", "mscorlib|"},
                        {"Assets/ResourcesAB/Code/Game.dll.bytes", Filler(40000, 'g')}},
                       {Rule("code", {"Assets/ResourcesAB/"}, {}, baseBuiltIn)}, "1.0.0", true, baseBuiltIn);
        defaults =
            Publish("DefaultPackage",
                    {{"Assets/UI/main.txt", "main screen"},
                     {"Assets/UI/big.bytes", Filler(30000, 'u')},
                     {"Assets/Levels/1.txt", Filler(50000, 'l')}},
                    {Rule("ui", {"Assets/UI/"}, {"buildin"}), Rule("levels", {"Assets/Levels/"})}, "1.0.0");
    }
    // With `contentRoot` the lookup answer names that server instead of kx-cdn's own "/content".
    void StartCdn(const std::optional<std::string>& contentRoot = std::nullopt) {
        // Created here so the folder exists even if nothing has been published yet.
        std::filesystem::create_directories(cdnFolder());
        std::vector<std::string> arguments{"--content", cdnFolder().string()};
        if (contentRoot) arguments.insert(arguments.end(), {"--cdn", *contentRoot});
        cdn = std::make_unique<CdnProcess>(arguments);
    }
    GameUpdate* StartOnline(
        Engine::NetworkReachability network = Engine::NetworkReachability::ReachableViaLocalAreaNetwork) {
        // The reachability and the config are set before the scene loads, so the launcher meets
        // both from its start.
        Engine::Application::SetInternetReachability(network);
        WriteConfig(R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"}");
        return LoadUpdateScene();
    }
    std::size_t Count(const std::string& message) const {
        // The cast is needed because log() is not callable on a const fixture. Messages are
        // compared whole, not as substrings.
        const auto messages = const_cast<OnlineFlowFixture*>(this)->log().Messages();
        return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
    }
    std::vector<std::string> ContentRequests() const {
        std::vector<std::string> paths;
        // Cuts off "GET " and the query: in "GET /content/a?x" the '?' is at 14, so 10 characters
        // remain, "/content/a". Without a '?' the length becomes huge and substr stops at the end
        // of the text.
        for (const auto& request : cdn->Requests())
            if (request.starts_with("GET /content/"))
                paths.push_back(request.substr(4, request.find('?') - 4));
        return paths;
    }
    bool Asked(const GameUpdate* launcher) const {
        return launcher->IsDownloadConfirmShown() && Shown("UIButton1");
    }

    BuildResult base, defaults;
    std::unique_ptr<CdnProcess> cdn;
};

} // namespace KXTest
