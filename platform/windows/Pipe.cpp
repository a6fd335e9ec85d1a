#include "platform/Pipe.h"

#include <windows.h>

#include "common/IOFailure.h"
#include "platform/windows/WindowsText.h"

namespace rq7150::platform {

Pipe Pipe::create() {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // No security attributes: neither handle is inheritable. A child gets one only by being
    // handed it explicitly, so no other child can keep this pipe open by accident.
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
        throw IOFailure("Unable to create pipe: " + WindowsText::errorText(GetLastError()));
    }
    return Pipe{InputPipe(reinterpret_cast<std::intptr_t>(readEnd)),
                OutputPipe(reinterpret_cast<std::intptr_t>(writeEnd))};
}

}  // namespace rq7150::platform
