#!/usr/bin/python3
"""OpenCV StereoSGBM on the Middlebury "Cones" pair: the share of known,
non-occluded pixels whose disparity is within 2 pixels of the truth, the
figure the depth tests print for "Create Depthmap"."""
import sys

import cv2
import numpy as np
from PIL import Image

root = sys.argv[1] if len(sys.argv) > 1 else "../shared/testdata/real"
left = cv2.imread(f"{root}/cones_left.png")
right = cv2.imread(f"{root}/cones_right.png")
gt = np.array(Image.open(f"{root}/cones_gt.png")).astype(np.float32)
mask = np.array(Image.open(f"{root}/cones_mask.png")) != 0
known = (gt > 0) & mask
for blocks in (5,):
    sgbm = cv2.StereoSGBM_create(minDisparity=0, numDisparities=64, blockSize=blocks)
    disp = sgbm.compute(left, right).astype(np.float32) / 16.0
    share = np.mean(np.abs(disp[known] - gt[known]) <= 2.0)
    print(f"StereoSGBM (numDisparities 64, blockSize {blocks}), Cones: {share * 100:.1f} % within 2 px")
