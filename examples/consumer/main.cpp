// A program of an integrator's: it reaches the IR controllers through the installed library's
// C++ interface alone. It reads the configuration, then asks each controller for its driver
// version and its background operation. Exit status 0 when every call succeeded, else 1.
#include <kelpra/IRLib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The text operations may replace the buffer they are handed; the caller frees whatever the
// pointer holds afterwards, with free().
char* emptyText() {
    char* text = static_cast<char*>(std::malloc(1));
    if (text != nullptr)
        *text = '\0';
    return text;
}

bool report(const char* what, const Ret& ret) {
    if (ret.GetReturnCode() == RetCode::kSuccess)
        return true;
    std::fprintf(stderr, "%s failed: return code %d\n", what, static_cast<int>(ret.GetReturnCode()));
    return false;
}

}  // namespace

int main() {
    IRLib library;
    std::printf("library: %s\n", library.getName());

    char* config = emptyText();
    if (config == nullptr || !report("getControllerConfig", library.getControllerConfig(Addr(), &config))) {
        std::free(config);
        return 1;
    }
    std::printf("configuration document: %zu bytes\n", std::strlen(config));
    std::free(config);

    int count = 0;
    if (!report("getControllerCount", library.getControllerCount(count)))
        return 1;
    std::printf("controllers: %d\n", count);

    bool ok = true;
    for (int adapter = 0; adapter < count; ++adapter) {
        const Addr address(static_cast<uint32_t>(adapter));
        char* version = emptyText();
        if (version == nullptr)
            return 1;
        ok = report("getDeviceDriverVersion", library.getDeviceDriverVersion(address, &version)) && ok;
        Progress progress;
        ok = report("getControllerProgress", library.getControllerProgress(address, progress)) && ok;
        std::printf("controller %d: driver %s, background operation %d%% done\n", adapter, version,
                    static_cast<int>(progress.getPercent()));
        std::free(version);
    }
    return ok ? 0 : 1;
}
