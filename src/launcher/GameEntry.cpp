#include "launcher/GameUpdate.h"
#include "platform/engine/log/Debug.h"

void GameUpdate::EnterGame() {
    Engine::Debug::LogWarning("[UpdateLauncher] EnterGame: the game entry is not available in this build");
}
