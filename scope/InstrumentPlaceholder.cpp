// Holds the target until its first unit lands.
namespace {
[[maybe_unused]] constexpr int placeholder = 0;
}
