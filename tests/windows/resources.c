/* Each program and library of the Windows build carries its version, its
 * manifest and the program's icon, as Explorer and the loader read them.
 *   resources FILE VERSION   exit status 0 when all are there and right */
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

/* Prints the reason and returns 1, so a check can return it as the exit status at once, or store
   it in status and go on. */
static int fail(const char *what) {
  fprintf(stderr, "resources: %s\n", what);
  return 1;
}

int wmain(int argc, wchar_t **argv) {
  if (argc != 3) return fail("usage: resources FILE VERSION");
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  if (size == 0) return fail("no version resource");
  /* Static, to keep 64 KiB off the stack; a larger resource counts as unreadable. */
  static unsigned char info[65536];
  if (size > sizeof info || !GetFileVersionInfoW(argv[1], 0, size, info)) {
    return fail("the version resource cannot be read");
  }
  wchar_t *value = NULL;
  UINT length = 0;
  /* The value is looked up only under language 0409 with code page 04B0; strings kept under
     another language fail here, and value points into info. */
  if (!VerQueryValueW(info, L"\\StringFileInfo\\040904B0\\ProductVersion", (void **)&value,
                      &length) ||
      wcscmp(value, argv[2]) != 0) {
    return fail("the product version is not the project's");
  }
  if (!VerQueryValueW(info, L"\\StringFileInfo\\040904B0\\ProductName", (void **)&value, &length) ||
      wcscmp(value, L"Zorvane") != 0) {
    return fail("the product name is not Zorvane");
  }
  VS_FIXEDFILEINFO *fixed = NULL;
  if (!VerQueryValueW(info, L"\\", (void **)&fixed, &length) || fixed->dwSignature != 0xFEEF04BD) {
    return fail("no fixed file information");
  }

  /* Loaded as data, the file's code does not run and its imports are not resolved; only its
     resources are read. */
  HMODULE module = LoadLibraryExW(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
  if (module == NULL) return fail("the file cannot be loaded as data");
  /* A path with ".exe" is taken as a program, which carries manifest 1; anything else as a
     library, whose manifest is 2. */
  const int is_program = wcsstr(argv[1], L".exe") != NULL;
  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(is_program ? 1 : 2), RT_MANIFEST);
  HRSRC icon = FindResourceW(module, L"DEFAULT_ICON", RT_GROUP_ICON);
  /* From here each failure sets status without returning, so every remaining check still runs and
     the module is freed. */
  int status = 0;
  if (manifest == NULL) {
    status = fail("no manifest");
  } else {
    const char *text = (const char *)LockResource(LoadResource(module, manifest));
    const DWORD bytes = SizeofResource(module, manifest);
    /* Windows 10 and 11, and per-monitor DPI awareness. */
    char copy[8192];
    /* The resource has no NUL, so it is copied with room for one before strstr; a manifest of 8192
       bytes or more fails. */
    if (text == NULL || bytes >= sizeof copy) {
      status = fail("the manifest cannot be read");
    } else {
      memcpy(copy, text, bytes);
      copy[bytes] = '\0';
      if (strstr(copy, "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") == NULL) {
        status = fail("the manifest does not name Windows 10 and 11");
      }
      if (strstr(copy, "PerMonitorV2") == NULL) status = fail("the manifest is not DPI aware");
    }
  }
  if (icon == NULL) status = fail("no icon");
  FreeLibrary(module);
  return status;
}
