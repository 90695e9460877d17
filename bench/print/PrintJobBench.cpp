/work/wt/printdlg/bench/print/PrintJobBench.cpp: \
 ../bench/print/PrintJobBench.cpp /usr/share/mingw-w64/include/stdio.h \
 /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++/stdlib.h \
 /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++/string \
 /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++/vector \
 ../framework/print/CBCT_View.h ../framework/base/CBCT_FileData.h \
 ../platform/mfc/afx.h ../platform/mfc/afxcore.h \
 /usr/share/mingw-w64/include/windows.h \
 /usr/share/mingw-w64/include/tchar.h \
 /usr/share/mingw-w64/include/crtdefs.h \
 /usr/share/mingw-w64/include/string.h \
 /usr/share/mingw-w64/include/sec_api/tchar_s.h \
 /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/stddef.h \
 /usr/share/mingw-w64/include/stddef.h ../platform/mfc/afxstring.h \
 /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/stdarg.h \
 /usr/share/mingw-w64/include/stdarg.h \
 /usr/share/mingw-w64/include/_mingw_stdarg.h ../platform/mfc/afxcoll.h \
 ../platform/mfc/afxarchive.h \
 /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include-fixed/limits.h \
 /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++/new \
 /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/stdint.h \
 /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++/type_traits \
 /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++/utility \
 ../platform/mfc/afxtime.h /usr/share/mingw-w64/include/time.h \
 ../platform/mfc/afxfile.h ../platform/mfc/afxgeom.h \
 ../platform/mfc/afxgdi.h ../platform/mfc/afxwin.h \
 ../platform/mfc/afxmsg.h /usr/share/mingw-w64/include/commctrl.h \
 /usr/share/mingw-w64/include/winapifamily.h \
 /usr/share/mingw-w64/include/_mingw_unicode.h \
 /usr/share/mingw-w64/include/prsht.h \
 /usr/share/mingw-w64/include/pshpack1.h \
 /usr/share/mingw-w64/include/poppack.h ../platform/mfc/afxcmn.h \
 ../platform/mfc/afxmt.h ../platform/mfc/afxapp.h \
 ../platform/mfc/afxdialog.h ../platform/mfc/afxstatic.h \
 ../platform/mfc/afxframe.h ../platform/mfc/afxcoll.h \
 ../platform/mfc/afxtime.h ../OvkBasicLibs/inc/OvkNFileData.h \
 /usr/share/mingw-w64/include/shlobj.h \
 /usr/share/mingw-w64/include/wtypesbase.h \
 /usr/share/mingw-w64/include/rpc.h /usr/share/mingw-w64/include/_mingw.h \
 /usr/share/mingw-w64/include/rpcndr.h \
 /usr/share/mingw-w64/include/ole2.h \
 /usr/share/mingw-w64/include/wincrypt.h \
 /usr/share/mingw-w64/include/shlguid.h \
 /usr/share/mingw-w64/include/isguids.h \
 /usr/share/mingw-w64/include/exdisp.h \
 /usr/share/mingw-w64/include/ocidl.h \
 /usr/share/mingw-w64/include/oleidl.h \
 /usr/share/mingw-w64/include/oaidl.h \
 /usr/share/mingw-w64/include/servprov.h \
 /usr/share/mingw-w64/include/urlmon.h \
 /usr/share/mingw-w64/include/docobj.h \
 /usr/share/mingw-w64/include/objidl.h \
 /usr/share/mingw-w64/include/shldisp.h \
 /usr/share/mingw-w64/include/knownfolders.h \
 /usr/share/mingw-w64/include/shtypes.h \
 /usr/share/mingw-w64/include/unknwn.h \
 /usr/share/mingw-w64/include/wtypes.h \
 /usr/share/mingw-w64/include/pshpack8.h \
 /usr/share/mingw-w64/include/shobjidl.h \
 /usr/share/mingw-w64/include/comcat.h \
 /usr/share/mingw-w64/include/propidl.h \
 /usr/share/mingw-w64/include/msxml.h \
 /usr/share/mingw-w64/include/propsys.h \
 /usr/share/mingw-w64/include/structuredquerycondition.h \
 /usr/share/mingw-w64/include/propkeydef.h \
 /usr/share/mingw-w64/include/objectarray.h \
 /usr/share/mingw-w64/include/sherrors.h \
 /usr/share/mingw-w64/include/winerror.h ../platform/mfc/afxfile.h \
 ../platform/mfc/afxstring.h ../framework/print/CBCT_PrintLayoutData.h \
 ../framework/print/CBCT_PrintText.h \
 /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++/functional \
 /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++/memory \
 ../framework/print/CDlgAppPrint.h \
 ../framework/print/CAppPrintPreviewWnd.h \
 ../framework/batch/CBCT_DropTarget.h ../platform/mfc/afxole.h \
 ../framework/print/CBCT_PrintGeometry.h \
 ../framework/print/CBCT_PrinterAccess.h \
 ../framework/print/CDlgPrintPages.h ../platform/mfc/afxext.h \
 ../platform/mfc/afxctrls.h ../OvkBasicLibs/inc/OvkEImageServer.h \
 ../OvkBasicLibs/inc/OvkZError.h ../OvkBasicLibs/inc/OvkZGeometry.h \
 ../OvkBasicLibs/inc/OvkZObjRef.h ../OvkBasicLibs/inc/OvkZObject.h \
 ../OvkBasicLibs/inc/OvkEStartup.h ../bench/common/BenchSupport.h \
 ../bench/common/PictureBenchSupport.h \
 ../OvkBasicLibs/inc/OvkBGIOAccessAll.h \
 ../OvkBasicLibs/inc/OvkBDLLAccess.h ../OvkBasicLibs/inc/OvkBDLL.h \
 ../OvkBasicLibs/inc/OvkBDLLAccess.h ../tests/common/TestSupport.h \
 /usr/share/mingw-w64/include/psapi.h \
 /usr/share/mingw-w64/include/winspool.h
