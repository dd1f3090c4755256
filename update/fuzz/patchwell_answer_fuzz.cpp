// Feeds arbitrary update-service answers to the check answer parser.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/check_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  patchwell::UpdateDescription d;
  if (patchwell::ParseCheckAnswer(answer, d) == patchwell::CheckAnswer::kDescription) {
    // The fixed texts always fit their 20-unit fields with a terminator.
    if (d.version.size() > patchwell::kFixedTextUnits || d.firmwareVersion.size() > patchwell::kFixedTextUnits ||
        d.text.size() > patchwell::kFixedTextUnits || d.sizeText.size() > patchwell::kFixedTextUnits ||
        d.available > 1)
      __builtin_trap();
  }
  return 0;
}
