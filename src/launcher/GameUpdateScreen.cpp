// The launcher's screen: binding by name, background picture, status line, spinner, the download
// confirmation and the failed dialog.
#include "launcher/GameUpdate.h"

#include "framework/ui/UIButton.h"
#include "framework/ui/UIContainer.h"
#include "framework/ui/UIImage.h"
#include "framework/ui/UILabel.h"
#include "framework/ui/UINode.h"
#include "framework/ui/UIProgress.h"
#include "framework/ui/UIRawImage.h"
#include "launcher/internal/StreamingPicture.h"
#include "platform/engine/io/Application.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/time/Time.h"

namespace {

// A full turn takes 1.2 seconds.
constexpr float SpinnerDegreesPerSecond = 300.0f;

// A node that was not bound counts as hidden, so callers need no null check of their own.
bool IsShown(const Engine::Ref<KX::UINode>& node) {
    return node && node->gameObject()->activeSelf();
}

} // namespace

// Looks up every control by its name in the scene, so renaming one there unbinds it here. A
// control that is not found stays null, and the methods below test for that before using it.
void GameUpdate::BindScreen() {
    eventSystemObj = Engine::GameObject::Find("EventSystem");
    auto* canvas = Engine::GameObject::Find("Canvas");
    auto* container = canvas ? canvas->GetComponent<KX::UIContainer>() : nullptr;
    if (!container) {
        Engine::Debug::LogError("[UpdateLauncher] The launcher scene has no \"Canvas\" with a UIContainer");
        // Leaves all controls unbound; the launcher can still run, because the screen methods then
        // do nothing.
        return;
    }
    container->Init();
    downloadConfirm = container->GetControl<KX::UINode>("Dialogtongyongtishi");
    labDownloadText = container->GetControl<KX::UILabel>("UILabel-1945296");
    btnCancelDownload = container->GetControl<KX::UIButton>("UIButton2");
    if (btnCancelDownload)
        btnCancelDownload->onClick.AddListener({this, &GameUpdate::OnBtnCancelDownloadClick});
    btnConfirmDownload = container->GetControl<KX::UIButton>("UIButton1");
    if (btnConfirmDownload)
        btnConfirmDownload->onClick.AddListener({this, &GameUpdate::OnBtnConfirmDownloadClick});
    downloadFailed = container->GetControl<KX::UINode>("DownloadFail");
    btnDownloadFailedConfirm = container->GetControl<KX::UIButton>("UIButton111");
    if (btnDownloadFailedConfirm)
        btnDownloadFailedConfirm->onClick.AddListener({this, &GameUpdate::OnBtnDownloadFailedConfirmClick});
    imgBG = container->GetControl<KX::UIRawImage>("UIRawImage-10221654");
    progressBar = container->GetControl<KX::UIProgress>("ProgressBar");
    labUpdate = container->GetControl<KX::UILabel>("LabUpdate");
    imgCircle = container->GetControl<KX::UIImage>("ImgCircle");
}

void GameUpdate::LoadBackground() {
    StartCoroutine(LoadBgAsync());
}

// The picture object lives in the coroutine's frame and so outlasts the wait. Take may be called
// only after the await, because it judges the finished request.
Engine::Coroutine GameUpdate::LoadBgAsync() {
    StreamingPicture picture("/loading.jpg");
    co_await picture.Send();
    // A missing or broken picture leaves the background in its scene colour.
    auto texture = picture.Take();
    // Take comes before the widget check, so a missing picture is logged even when there is no
    // background widget.
    if (!texture || !imgBG) co_return;
    imgBG->SetTargetTexture(std::move(texture));
    // Plain white shows the picture untinted. It is set only together with a texture.
    imgBG->SetColor(Engine::Color(1, 1, 1, 1));
}

// The flows and the progress callback only write showText; this copies the latest value to the
// label, so texts set between two calls are never seen.
void GameUpdate::RefreshStatus() {
    if (labUpdate) labUpdate->SetLabelText(showText);
}

void GameUpdate::TurnSpinner() {
    if (!imgCircle) return;
    // Scaling by the frame time keeps the speed independent of the frame rate: a frame of 0.02
    // seconds turns the image by -6 degrees.
    imgCircle->transform()->Rotate({0.0f, 0.0f, -SpinnerDegreesPerSecond * Engine::Time::deltaTime()});
}

void GameUpdate::ShowDownloadConfirm(bool show) {
    if (downloadConfirm) downloadConfirm->gameObject()->SetActive(show);
}

void GameUpdate::SetDownloadText(const std::string& text) {
    if (labDownloadText) labDownloadText->SetLabelText(text);
}

void GameUpdate::ShowDownloadFailed() {
    if (downloadFailed) downloadFailed->gameObject()->SetActive(true);
}

bool GameUpdate::IsDownloadConfirmShown() const {
    return IsShown(downloadConfirm);
}

bool GameUpdate::IsDownloadFailedShown() const {
    return IsShown(downloadFailed);
}

void GameUpdate::SwitchOffEventSystem() {
    if (eventSystemObj) eventSystemObj->SetActive(false);
}

// Returns a task that ends with the player's answer, true for download and false for cancel. The
// button handlers complete the source held in downloadConfirmSource, and the continuation passes
// the result on to the waiter.
Engine::Task<bool> GameUpdate::WaitForDownloadConfirmation() {
    auto source = std::make_shared<Engine::TaskCompletionSource<bool>>();
    // A new question replaces the previous source, so clicks reach only the latest one.
    downloadConfirmSource = source;
    // The answer reaches the waiter through a second completion, one turn after the question is cleared.
    auto answer = std::make_shared<Engine::TaskCompletionSource<bool>>();
    const Engine::Task<bool> question = source->task();
    // The closure owns both sources, so they live until the answer is passed on. The Ref lets it
    // notice that the launcher object is gone; the waiter gets its answer even then.
    question.ContinueWith([self = Engine::Ref<GameUpdate>(this), source, answer, question] {
        // Clears the member only if it still holds this question, so that a late continuation
        // cannot wipe out a newer one.
        if (self && self->downloadConfirmSource == source) self->downloadConfirmSource.reset();
        answer->TrySetResult(question.Result());
    });
    return answer->task();
}

void GameUpdate::OnBtnConfirmDownloadClick() {
    // Set before the source is completed, so the waiting download already finds the consent
    // recorded when it goes on, and the next package does not ask again.
    isSelectDownload = true;
    ShowDownloadConfirm(false);
    // Without an open question there is no source, and the click only records the consent and
    // hides the panel.
    if (downloadConfirmSource) downloadConfirmSource->TrySetResult(true);
}

void GameUpdate::OnBtnCancelDownloadClick() {
    isSelectDownload = false;
    // The false answer makes DownloadPackageResources throw its cancellation instead of beginning
    // the download; the quit request follows.
    if (downloadConfirmSource) downloadConfirmSource->TrySetResult(false);
    QuitApp();
}

// The failed dialog offers no retry: its button ends the app.
void GameUpdate::OnBtnDownloadFailedConfirmClick() {
    QuitApp();
}

void GameUpdate::QuitApp() {
    Engine::Application::Quit();
}
