using System;
using System.IO;

namespace ZelComputerItem
{
    /// <summary>A list as its file holds it, and the replacement of a file.</summary>
    internal static unsafe class ListFile
    {
        /// <summary>Each computer's IP address, a TAB, its name and an LF: what
        /// the C++ interface's write writes.</summary>
        internal static byte[] Format(IntPtr items, int count)
        {
            var lines = new byte[count][];
            long size = 0;
            for (int i = 0; i < count; i++)
            {
                NativeItem* item = ((NativeItem**)items)[i];
                byte[] ip = item == null ? Array.Empty<byte>() : Texts.Copy(item->Ip);
                byte[] name = item == null ? Array.Empty<byte>() : Texts.Copy(item->Name);
                byte[] line = new byte[ip.Length + name.Length + 2];
                ip.CopyTo(line, 0);
                line[ip.Length] = (byte)'\t';
                name.CopyTo(line, ip.Length + 1);
                line[line.Length - 1] = (byte)'\n';
                lines[i] = line;
                size += line.Length;
            }
            byte[] bytes = new byte[size];
            long at = 0;
            foreach (byte[] line in lines)
            {
                line.CopyTo(bytes, at);
                at += line.Length;
            }
            return bytes;
        }

        /// <summary>Writes bytes to a new file beside path, flushed to the disk,
        /// and renames it over path; removes the new file on any failure.</summary>
        internal static void Replace(string path, byte[] bytes)
        {
            if (path.Length == 0 || path.IndexOf('\0') >= 0)
                throw new ArgumentException("an empty path, or one holding a NUL", nameof(path));
            string target = Path.GetFullPath(path);
            if (Directory.Exists(target))
                throw new UnauthorizedAccessException($"cannot write {path}: it is a folder");
            string folder = Path.GetDirectoryName(target) ?? ".";
            string temporary = Path.Combine(folder,
                "." + Path.GetFileName(target) + "." + Guid.NewGuid().ToString("N").Substring(0, 12) + ".tmp");
            try
            {
                // CreateNew: never another's file of that name.
                using (var file = new FileStream(temporary, FileMode.CreateNew, FileAccess.Write, FileShare.None))
                {
                    file.Write(bytes, 0, bytes.Length);
                    file.Flush(flushToDisk: true);
                }
#if NET8_0_OR_GREATER
                if (!OperatingSystem.IsWindows() && File.Exists(target))
                    File.SetUnixFileMode(temporary, File.GetUnixFileMode(target));
                File.Move(temporary, target, overwrite: true);
#else
                if (File.Exists(target))
                    File.Replace(temporary, target, null);
                else
                    File.Move(temporary, target);
#endif
            }
            catch
            {
                try
                {
                    File.Delete(temporary);
                }
                catch (IOException)
                {
                }
                catch (UnauthorizedAccessException)
                {
                }
                throw;
            }
        }
    }
}
