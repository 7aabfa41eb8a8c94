#include "kernel/BuildInfo.h"

#ifndef KQ_REV_PROGRAM
#define KQ_REV_PROGRAM "unknown"
#endif
#ifndef KQ_REV_KERNEL
#define KQ_REV_KERNEL "unknown"
#endif
#ifndef KQ_REV_LINK
#define KQ_REV_LINK "unknown"
#endif
#ifndef KQ_COMPILER
#define KQ_COMPILER "unknown"
#endif

// The program's tree, the compiler, the kernel library and the link layer.
const std::array<TBuildText, 4>& BuildTexts() {
    static const std::array<TBuildText, 4> texts = {{
        {"Assembler", KQ_REV_PROGRAM},
        {"Compiler", KQ_COMPILER " C++" + std::to_string(__cplusplus / 100 % 100)},
        {"Library", KQ_REV_KERNEL},
        {"Comms", KQ_REV_LINK},
    }};
    return texts;
}
