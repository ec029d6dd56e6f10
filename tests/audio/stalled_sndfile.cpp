// A libsndfile whose reading never returns, as a decoder stuck on a few
// bytes of a damaged file does, and which prints on standard error while
// it runs, as decoders do: loaded in place of the real one by the tests
// of the decoder watch.

#include <sndfile.h>

#include <unistd.h>

#include <cstdio>

namespace {
int Handle = 0;
}

extern "C" {

SNDFILE* sf_open_fd(int, int, SF_INFO* Info, int)
{
    Info->samplerate = 44100;
    Info->channels = 1;
    Info->format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    Info->frames = 44100;
    return reinterpret_cast<SNDFILE*>(&Handle);
}

SNDFILE* sf_open_virtual(SF_VIRTUAL_IO*, int, SF_INFO*, void*)
{
    return nullptr;
}

sf_count_t sf_readf_float(SNDFILE*, float*, sf_count_t)
{
    (void)std::fputs("decoder noise\n", stderr);
    (void)std::fflush(stderr);
    for (;;)
        (void)::pause();
}

int sf_error(SNDFILE*)
{
    return SF_ERR_NO_ERROR;
}

const char* sf_strerror(SNDFILE*)
{
    return "no error";
}

int sf_close(SNDFILE*)
{
    return 0;
}
}
