#pragma once
// One folder per album owner: the walks save into "\新浪图片\原图\" and "\新浪图片\预览图\";
// the command line puts the owner's folder between the pictures folder and those.
#include "base/text_types.h"

namespace velmorin {

// The owner's folder name: the user id that the walks cut from the link, without the "/"
// in front of "talbum"; "" when it is empty or holds anything but ASCII letters, digits,
// "_" and "-".
Text ownerOf(const Text& link);

// walkFolder ("\新浪图片\原图\") with owner inserted after its first folder
// ("\新浪图片\<owner>\原图\"); walkFolder itself for an empty owner.
Text ownerPhotoFolder(const Text& walkFolder, const Text& owner);

}  // namespace velmorin
