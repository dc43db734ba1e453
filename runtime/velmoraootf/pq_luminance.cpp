/*
 * Converts between absolute luminance and PQ code by scaling with kPeak around the shared transfer
 * functions, which work on fractions of it.
 */
#include "pq_luminance.h"

#include "common/pq_transfer.h"
#include "velmora/luminance_units.h"

namespace velmoraootf {

namespace {
constexpr double kPeak = velmora::kPqPeakCdM2;
}  // namespace

double pq_code(double luminance) { return pq_transfer::pq_inverse_eotf(luminance / kPeak); }

double pq_luminance(double code) { return kPeak * pq_transfer::pq_eotf(code); }

}  // namespace velmoraootf
