// The download step of the online road: the missing files of one package, the question on mobile data,
// the progress on screen and the hot-update reports.
#include "launcher/GameUpdate.h"

#include "platform/base/Errors.h"
#include "platform/base/Format.h"
#include "platform/engine/io/Application.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/time/Time.h"
#include "sdk/Report.h"

namespace {

constexpr int DownloadTimeout = 60;
constexpr const char* DownloadTag = "buildin";
// Bytes to mebibytes, 2^-20.
constexpr double MebibytesPerByte = 9.5367431640625e-7;

// For example, 5,242,880 bytes give 5.0.
double Mebibytes(std::int64_t bytes) {
    return static_cast<double>(bytes) * MebibytesPerByte;
}

} // namespace

// "BasePackage" is planned without a tag filter, any other package only for the files tagged
// DownloadTag. HasCompleteInstall plans through this method too, so its idea of a complete package
// stays the same as that of the download step.
PackSys::DownloaderPtr
GameUpdate::CreateDownloader(const std::shared_ptr<PackSys::AssetPackage>& assetPackage) {
    auto downloader =
        assetPackage->PackageName() == "BasePackage"
            ? assetPackage->CreateDownloader(downloadingMaxNum, failedTryAgain, DownloadTimeout)
            : assetPackage->CreateDownloader({DownloadTag}, downloadingMaxNum, failedTryAgain, DownloadTimeout);
    downloader->SetMaxDownloadRate(MaxDownloadRate());
    return downloader;
}

// The old versions' bundles go once the version in use is complete; the package holds the cache lock.
void GameUpdate::ClearOldVersions(PackSys::AssetPackage& assetPackage) const {
    // Only a package in host mode is cleaned; for the other modes the call does nothing.
    if (assetPackage.Mode() == PackSys::PlayMode::Host) assetPackage.ClearUnusedCacheFiles(keptPreviousVersions);
}

Engine::Coroutine GameUpdate::DownloadPackageResources(std::shared_ptr<PackSys::AssetPackage> assetPackage) {
    auto downloader = CreateDownloader(assetPackage);
    // A package that is already complete still gets its old versions cleared, but asks the player
    // nothing and sends no reports.
    if (downloader->TotalDownloadCount() == 0) {
        Engine::Debug::Log("[UpdateLauncher] No resources need to be downloaded.");
        ClearOldVersions(*assetPackage);
        co_return;
    }
    downloader->SetDownloadErrorCallback(&GameUpdate::OnDownloadError);
    downloader->SetDownloadProgressCallback({this, &GameUpdate::OnDownloadProgress});
    const std::int64_t totalBytes = downloader->TotalDownloadBytes();
    // The list can hold files and still total 0 bytes when they are all empty. The download then
    // runs, but neither the start nor the end is reported.
    const bool needDownload = totalBytes > 0;
    const float startTime = Engine::Time::realtimeSinceStartup();
    if (needDownload) KX::Report::ReportHotUpdateStart();

    const bool localNetwork = Engine::Application::internetReachability() ==
                              Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    // Asked on any connection other than a local network, unless the player has already agreed in
    // this run. The second package therefore does not repeat a question answered for the first.
    if (!localNetwork && !isSelectDownload) {
        SetDownloadText(Base::Format("当前处于非wifi环境，是否继续下载？\n需要下载{0:.2f}m的资源",
                                     Mebibytes(totalBytes)));
        ShowDownloadConfirm(true);
        // The sequence rests here until a button answers or the launcher goes away. The exception
        // below ends in UpdateFlow's cancellation handler, which opens no failed dialog.
        const bool confirmed = co_await WaitForDownloadConfirmation();
        if (!confirmed) {
            SetIsReady(false);
            throw Base::OperationCanceledException("用户取消资源下载");
        }
    }

    ShowDownloadConfirm(false);
    downloader->BeginDownload();
    co_await downloader;
    // A failed download comes back as a status, not as an exception of the wait, so it has to be
    // tested before the old versions are cleared: until the new one is complete, they stay.
    if (downloader->Status() != PackSys::OperationStatus::Succeed) {
        ShowDownloadFailed();
        SetIsReady(false);
        throw Base::Exception("Download package resources failed: " + downloader->Error());
    }
    ClearOldVersions(*assetPackage);
    if (needDownload) {
        // The time counts from before the mobile-data question, so the player's thinking time is
        // included. Both figures are cut to whole numbers: 90.7 seconds are reported as 90, and
        // 1,572,864 bytes (1.5 mebibytes) as 1.
        const auto seconds = static_cast<std::int32_t>(Engine::Time::realtimeSinceStartup() - startTime);
        const auto mebibytes =
            static_cast<std::int32_t>(static_cast<float>(totalBytes) * static_cast<float>(MebibytesPerByte));
        KX::Report::ReportHotUpdateEnd(seconds, mebibytes);
    }
    Engine::Debug::Log("[UpdateLauncher] Resource hot update finished.");
}

// Works from the bytes where there are any: 2,621,440 of 10,485,760 bytes set the bar to 0.25 and
// the text to 2.50/10.00m. The record is kept first, so downloadProgress() already gives it when
// the screen changes.
void GameUpdate::OnDownloadProgress(const PackSys::DownloadProgressData& data) {
    downloadProgress_ = data;
    // With nothing but empty files the byte fraction is undefined; the files tell the progress then.
    const float fraction =
        data.TotalDownloadBytes > 0
            ? static_cast<float>(data.CurrentDownloadBytes) / static_cast<float>(data.TotalDownloadBytes)
        : data.TotalDownloadCount > 0
            ? static_cast<float>(data.CurrentDownloadCount) / static_cast<float>(data.TotalDownloadCount)
            : 1.0f;
    SetProgress(fraction);
    showText =
        Base::Format("资源下载中{0:.2f}/{1:.2f}m ({2}/{3})", Mebibytes(data.CurrentDownloadBytes),
                     Mebibytes(data.TotalDownloadBytes), data.CurrentDownloadCount, data.TotalDownloadCount);
    // Progress arrives after the frame's Update has shown the status: shown now, the text is of the same
    // moment as the bar.
    RefreshStatus();
    Engine::Debug::Log(Base::Format("[UpdateLauncher] Download progress: {0}/{1} files, {2}/{3} bytes",
                                    data.CurrentDownloadCount, data.TotalDownloadCount,
                                    data.CurrentDownloadBytes, data.TotalDownloadBytes));
}

// Logs the one file only. Whether the whole download failed is decided in DownloadPackageResources
// from the downloader's final status.
void GameUpdate::OnDownloadError(const PackSys::DownloadErrorData& data) {
    Engine::Debug::LogError("[UpdateLauncher] Download failed. file:" + data.FileName +
                            " error:" + data.ErrorInfo);
}
