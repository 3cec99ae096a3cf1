/*
 * Shades a row of textured, lit pixels eight at a time with AVX2. standard_run_avx2_serves must
 * have accepted the shade first, since the run itself checks neither the processor nor the
 * texture. Each block of eight steps its interpolants from the row's start, tests depth, undoes
 * the division by w, blends four texels, lights the result and stores the lanes that passed. Masks
 * carry the run's end and the depth test through to the stores.
 */
#include "platform/render/standard_run.h"

#if SNOWY_RASTER_AVX2
#include "platform/render/rgba8_avx2.h"

namespace snowy::raster::detail {

// Four channels let a texel be fetched as one 32-bit integer, and the size bound keeps texel
// indices within a signed 32-bit lane. An emission map is refused because the run adds one
// emission colour to all its pixels.
bool standard_run_avx2_serves(const StandardShade& shade) {
  const Sampler& t = shade.texture;
  return has_avx2() && t.valid() && t.channels == 4 &&
         !(shade.emission && shade.emission_map.valid()) &&
         int64_t{t.width} * t.height * 4 < (int64_t{1} << 31);
}

namespace {

// A quantity at pixels first .. first + 7 of a run, from its value at the run's start and its
// step per pixel, in double precision (lanes 0-3 and 4-7).
struct Doubles8 {
  __m256d low, high;
};

// Each block is computed from the run's start, not from the block before, so rounding does not
// build up. With start 10, step 2 and first 8 the base is 26 and the lanes hold 26 to 40.
SNOWY_AVX2 inline Doubles8 stepped(double start, double step, int first) {
  const __m256d base = _mm256_set1_pd(start + step * first), s = _mm256_set1_pd(step);
  return {_mm256_add_pd(base, _mm256_mul_pd(_mm256_setr_pd(0, 1, 2, 3), s)),
          _mm256_add_pd(base, _mm256_mul_pd(_mm256_setr_pd(4, 5, 6, 7), s))};
}

SNOWY_AVX2 inline __m256 to_floats(const Doubles8& d) {
  return _mm256_set_m128(_mm256_cvtpd_ps(d.high), _mm256_cvtpd_ps(d.low));
}

SNOWY_AVX2 inline __m256 reciprocal(const Doubles8& d) {
  const __m256d one = _mm256_set1_pd(1.0);
  return to_floats({_mm256_div_pd(one, d.low), _mm256_div_pd(one, d.high)});
}

// bilinear_footprint on one axis, t in texel space (texel centres at integers): the two texel
// indices, clamped to the picture, and the weight of the second in 256ths.
struct Axis {
  __m256i first, second, weight;
};

// Adding 1 first makes truncation act as floor from -1 up. For t = 2.75 shifted is 3.75, so the
// texels are 2 and 3 with weight 192; for t = -0.5 both indices clamp to 0 and the weight no
// longer matters.
SNOWY_AVX2 inline Axis axis_of(__m256 t, __m256 size, __m256i last) {
  // The operand order matters: max returns its second operand when either one is NaN.
  t = _mm256_max_ps(t, _mm256_set1_ps(-1.0f));  // a NaN becomes -1
  t = _mm256_min_ps(t, size);
  const __m256 shifted = _mm256_add_ps(t, _mm256_set1_ps(1.0f));
  const __m256i index = _mm256_cvttps_epi32(shifted);  // floor(t) + 1, as t >= -1
  const __m256 fraction = _mm256_sub_ps(shifted, _mm256_cvtepi32_ps(index));
  Axis a;
  a.weight = _mm256_cvttps_epi32(
      _mm256_add_ps(_mm256_mul_ps(fraction, _mm256_set1_ps(256.0f)), _mm256_set1_ps(0.5f)));
  const __m256i before = _mm256_sub_epi32(index, _mm256_set1_epi32(1));
  a.first = _mm256_min_epi32(_mm256_max_epi32(before, _mm256_setzero_si256()), last);
  a.second = _mm256_min_epi32(index, last);
  return a;
}

// A channel of the lit colour as StandardShade computes it: the texel's byte / 255 times the
// tint, times the light factor (ambient + light * diffuse), plus the emission; then a byte as
// StandardShade::to_bytes rounds it.
SNOWY_AVX2 inline __m256i channel(__m256i texel, int shift, float tint, __m256 factor,
                                  float emission) {
  const __m256i byte = _mm256_and_si256(_mm256_srli_epi32(texel, shift), _mm256_set1_epi32(0xFF));
  __m256 c = _mm256_mul_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(byte), _mm256_set1_ps(1.0f / 255.0f)),
                           _mm256_set1_ps(tint));
  c = _mm256_add_ps(_mm256_mul_ps(c, factor), _mm256_set1_ps(emission));
  c = _mm256_min_ps(_mm256_max_ps(c, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));  // NaN: 0
  // Adding 0.5 before truncation rounds to nearest: byte 128 with tint 1, factor 0.5 and no
  // emission comes to about 64.5 and is stored as 64.
  return _mm256_cvttps_epi32(
      _mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

SNOWY_AVX2 inline __m256 light_factor(float ambient, float light, __m256 diffuse) {
  return _mm256_add_ps(_mm256_set1_ps(ambient), _mm256_mul_ps(_mm256_set1_ps(light), diffuse));
}

}  // namespace

SNOWY_AVX2 void standard_run_avx2(const StandardShade& shade, const RowInterpolants& row,
                                  uint8_t* px, float* depth, int n) {
  const Sampler& t = shade.texture;
  const int* texels = reinterpret_cast<const int*>(t.data);
  const __m256 width = _mm256_set1_ps(t.fwidth), height = _mm256_set1_ps(t.fheight);
  const __m256i last_x = _mm256_set1_epi32(t.width - 1), last_y = _mm256_set1_epi32(t.height - 1);
  const __m256i stride = _mm256_set1_epi32(t.width);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const Color e = shade.emission ? shade.emission_color : Color{0, 0, 0, 0};
  for (int first = 0; first < n; first += 8) {
    // Lanes past the run's end are off: with n = 11 and first = 8, only lanes 0 to 2 stay on.
    const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - first), lane);
    const __m256 z = to_floats(stepped(row.z, row.sz, first));
    __m256i pass = valid;
    if (depth) {
      const __m256 behind = _mm256_maskload_ps(depth + first, valid);
      // Less or equal lets a surface at the same depth draw over the earlier one; the ordered
      // comparison fails a NaN depth.
      pass = _mm256_and_si256(valid, _mm256_castps_si256(_mm256_cmp_ps(z, behind, _CMP_LE_OQ)));
    }
    if (_mm256_testz_si256(pass, pass)) continue;
    // The attributes were divided by w, so multiplying by rw restores them; an affine row uses one
    // factor for all its pixels.
    const __m256 rw =
        row.affine ? _mm256_set1_ps(row.affine_w) : reciprocal(stepped(row.iw, row.sw, first));
    const __m256 u = _mm256_mul_ps(to_floats(stepped(row.uw, row.su, first)), rw);
    const __m256 v = _mm256_mul_ps(to_floats(stepped(row.vw, row.sv, first)), rw);
    const __m256 diffuse = _mm256_mul_ps(to_floats(stepped(row.lw, row.sl, first)), rw);
    // The footprint (bilinear_footprint): texel centres at (i + 0.5) / size, v = 1 at the top.
    const Axis x =
        axis_of(_mm256_sub_ps(_mm256_mul_ps(u, width), _mm256_set1_ps(0.5f)), width, last_x);
    const Axis y =
        axis_of(_mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), v), height),
                              _mm256_set1_ps(0.5f)),
                height, last_y);
    const __m256i row0 = _mm256_mullo_epi32(y.first, stride);
    const __m256i row1 = _mm256_mullo_epi32(y.second, stride);
    // All eight lanes are fetched, masked ones too; the clamped indices keep each fetch inside the
    // picture.
    const __m256i p00 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row0, x.first), 4);
    const __m256i p10 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row0, x.second), 4);
    const __m256i p01 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row1, x.first), 4);
    const __m256i p11 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row1, x.second), 4);
    const __m256i texel = blend8(p00, p10, p01, p11, x.weight, y.weight);
    const __m256i r =
        channel(texel, 0, shade.tint.r, light_factor(shade.ambient.r, shade.light.r, diffuse), e.r);
    const __m256i g =
        channel(texel, 8, shade.tint.g, light_factor(shade.ambient.g, shade.light.g, diffuse), e.g);
    const __m256i b = channel(texel, 16, shade.tint.b,
                              light_factor(shade.ambient.b, shade.light.b, diffuse), e.b);
    const __m256i a = channel(texel, 24, shade.tint.a, _mm256_set1_ps(1.0f), 0.0f);  // unlit
    const __m256i rgba =
        _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                        _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_slli_epi32(a, 24)));
    // Only passing lanes are written, so hidden pixels and memory past the run keep their values;
    // the colour replaces the target's without blending.
    _mm256_maskstore_epi32(reinterpret_cast<int*>(px + 4 * first), pass, rgba);
    if (depth) _mm256_maskstore_ps(depth + first, pass, z);
  }
}

}  // namespace snowy::raster::detail
#endif
