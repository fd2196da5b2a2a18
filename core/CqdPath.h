// Path functions on CqdString: splitting a path into drive, directory, title and extension; the relative
// and absolute image paths stored in project files; temporary files and the program's own directory.
// Paths may come from files written on Windows ('C:\img\a.jpg', '\\srv\share\a.jpg') or be native
// ('/home/u/img/a.jpg'): both "\" and "/" separate parts on input, and every path built for use here comes
// out with "/". Directories are compared in a normalised form with "/" throughout and a final "/", where a
// drive letter is led by one more "/" ('/C:/img/'); native paths keep their own leading "/". Nothing here has
// a length limit and nothing keeps state between calls.
#pragma once

#include "core/CqdString.h"

// Splits a path into drive ("C:" or empty), directory (with its separators as written, '\img\'), title ("a")
// and extension (".jpg", from the last dot of the name). Parts the path lacks come back empty. Always true.
bool CqdSplitPath(const CqdString& path, CqdString& drive, CqdString& directory, CqdString& title,
                  CqdString& extension);
CqdString CqdGetFileName(const CqdString& path);   // title and extension
CqdString CqdGetFileTitle(const CqdString& path);  // title alone
CqdString CqdGetDirectory(const CqdString& path);  // drive and directory: 'C:\img\a.jpg' gives 'C:\img\'

// True when the directory part, drive excluded, starts with a separator: 'C:\x\a', '/x/a' and '//srv/x/a'
// are absolute; 'C:a', "a" and '../a' are not, and neither is the empty text.
bool CqdIsAbsolutePath(const CqdString& path);
CqdString CqdAbsolutePathOrEmpty(const CqdString& path);

// The absolute, lexically normalised form of a native path against the current directory; the path need not
// exist. False (and an empty result) only when the current directory cannot be read.
bool CqdGetFullPath(const CqdString& path, CqdString& fullPath);
// $TMPDIR, or "/tmp" when it is unset, with a final "/".
CqdString CqdGetTempPath();
// Creates a new, empty file with a unique name starting with "qd" in the directory (the temporary directory
// when it is empty), readable and writable by the user only, and returns its path; empty when the file cannot
// be created.
CqdString CqdGetTempFileName(const CqdString& directory = CqdString());
// The directory of the running program, with a final "/"; empty when it cannot be found.
CqdString CqdGetApplicationDirectory();
// The installation's folder of the programs' shared files (message files), "<install prefix>/share/merivane/".
CqdString CqdGetInstallDataDirectory();
// Where a file that ships with the programs (such as "mvBatch.strings") is: beside the executable when it is
// there, else in the installation's data folder when it is there; the path beside the executable when neither
// has it, so that a caller trying to open it fails as it would without the search. The second form searches the
// two folders given (each with a final "/").
CqdString CqdFindProgramFile(const CqdString& name);
CqdString CqdFindProgramFile(const CqdString& name, const CqdString& applicationDirectory,
                             const CqdString& dataDirectory);

// Every occurrence of from replaced by to.
CqdString CqdReplaceChar(const CqdString& text, char16_t from, char16_t to);
// Empty stays empty; otherwise every "\" becomes "/", a final "/" is added when missing and, unless noLead
// is set, a path that starts with a drive letter gets a leading "/": 'C:\img' gives '/C:/img/' ('C:/img/'
// with noLead), '/x' gives '/x/'.
CqdString CqdNormalizeDirectory(const CqdString& directory, bool noLead);
// Back from the normalised form to a usable path: the "/" leading a drive letter is dropped and every "\"
// becomes "/": '/C:/img/' gives 'C:/img/', '/home/u/' stays.
CqdString CqdToBackslashPath(const CqdString& text);
// CqdNormalizeDirectory of the path's directory; empty when the path has none.
CqdString CqdGetNormalizedDirectory(const CqdString& path, bool noLead);

// The file's path relative to the reference file's directory, in the form project files store: 'img/a.jpg',
// '../../a.jpg', or the normalised absolute path when the two share nothing but the root ('/D:/a.jpg').
// Either text empty: the file unchanged.
CqdString CqdMakeRelativePath(const CqdString& file, const CqdString& reference);
// The inverse: a stored path made absolute against the reference file's directory. Either text empty, or a
// reference without a directory: the file unchanged.
CqdString CqdMakeAbsolutePath(const CqdString& file, const CqdString& reference);
// The directory d relative to the directory base (both normalised first); d unchanged when either is empty.
CqdString CqdMakeRelativeDirectory(const CqdString& directory, const CqdString& base);
// A relative directory resolved against a base directory. Each ".." component steps up one level, never above
// the root; an absolute directory is returned in usable form. A relative directory without a final "/" gives
// a result without one: "../Tutorial" against '/opt/prog/' gives '/opt/Tutorial'. Empty for an empty base.
CqdString CqdResolveDirectory(const CqdString& relative, const CqdString& base);
// The path from the directory of from to the file to, with "." and ".." components of both resolved: './a.jpg'
// in the same directory, '../b/a.jpg', or to's absolute path when nothing is shared. to unchanged when either
// path is not absolute or their drives differ.
CqdString CqdMakeRelativePathBetween(const CqdString& from, const CqdString& to);
