#include "pq_luminance.h"

#include "pq_transfer.h"

namespace velmoraootf {

namespace {
constexpr double kPeak = 10000.0;
}  // namespace

double pq_code(double luminance) { return pq_transfer::pq_inverse_eotf(luminance / kPeak); }

double pq_luminance(double code) { return kPeak * pq_transfer::pq_eotf(code); }

}  // namespace velmoraootf
