// Tindrel2: the window that turns a raw 8-bit sample into Nord Modular patches.

#include "Application.h"
#include "FrmMain.h"
#include "Paths.h"

#include <csignal>

int main(int argc, char* argv[])
{
#ifdef SIGXFSZ
    // A file size limit then fails the write with an error box instead of
    // killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif

    TApplication Application(argc, argv,
                              "to convert without one, run " + GetAppPath() + "tindrel2-convert SAMPLE OUTPUT");
    Application.CreateForm(FormMain);
    return Application.Run();
}
