#pragma once
// Colour difference between two pictures of the same colouring, as a person sees it: CIEDE2000
// (ΔE00) per pixel in CIELAB under D65, from 8-bit sRGB.
#include <opencv2/core.hpp>

namespace snowy::frames {

// ΔE00 between two colours in CIELAB.
double ciede2000(const cv::Vec3d& lab1, const cv::Vec3d& lab2);

// CIELAB (D65) of an 8-bit sRGB colour given as BGR.
cv::Vec3d lab_of_bgr(const cv::Vec3b& bgr);

// The median ΔE00 over the pixels of two BGR pictures of one area, compared at `width` pixels
// across after a light blur, so that it measures colours rather than a pixel's misregistration,
// noise or the sharpness of the lines.
double median_colour_difference(const cv::Mat& a_bgr, const cv::Mat& b_bgr, int width = 100);

}  // namespace snowy::frames
