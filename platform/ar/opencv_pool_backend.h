#pragma once
// OpenCvPoolBackend: OpenCV's parallel loops (cv::parallel_for_: optical flow, colour
// conversion, pyramids, warps) shared out over the process's WorkerPool.
//
// Where OpenCV was built without a threading framework of its own (the threaded browser build),
// its loops would otherwise run on the calling thread alone, the page's main thread. A loop
// started while another is running (from the detection's search thread) runs on its own caller,
// as OpenCV runs nested loops.

namespace snowy::ar {

// Makes the WorkerPool OpenCV's backend for parallel loops, for the rest of the process.
void use_worker_pool_for_opencv();

}  // namespace snowy::ar
