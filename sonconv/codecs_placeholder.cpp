// Replaced by the first codec source file.
namespace sonconv {}
