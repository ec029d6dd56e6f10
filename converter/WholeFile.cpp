/*
 * Gathers a file's bytes in chunks of up to 64 KiB until a read returns zero.
 */
#include "WholeFile.h"

#include "platform/FileSystem.h"

std::string ReadWholeFile(const std::string& Path)
{
    TFileHandle File = OpenForReading(Path);
    std::string Text;
    char Buffer[1 << 16];
    while (const std::size_t Got = ReadSome(File, Buffer, sizeof Buffer))
        Text.append(Buffer, Got);
    File.Close();
    return Text;
}
