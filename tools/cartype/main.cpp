// car-write <game folder>: writes the sample car types "Coupe", "Police" and "T32" ("Vehicles\<type>.KXC"
// and their folders) and the debris model "Models\Damage.KXM" into the game folder.
#include <cstdio>
#include <string>

#include "platform/core/CodePage.h"
#include "tools/cartype/SampleCars.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: car-write <game folder>\n");
        return 2;
    }
    const std::u16string root = platform::Utf16FromUtf8(argv[1]) + u"/";
    bool written = WriteDamageModel(root);
    for (const SampleCarType& car : SampleCarTypes())
    {
        written = written && WriteSampleCar(root, car);
    }
    if (!written)
    {
        std::fprintf(stderr, "car-write: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
