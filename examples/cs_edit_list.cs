// The README's C# example: finds a computer, edits the list and prints it
// as its file holds it. Run beside computers.txt.
using System;
using System.IO;
using ZelComputerItem;

ComputerList computers;
try
{
    computers = ComputerList.Read("computers.txt");
}
catch (IOException failure)
{
    Console.Error.WriteLine($"cannot read the list: {failure.Message}");
    return 1;
}
using (computers)
{
    Computer? pc = computers.Find("pc-a");      // IP address, or name in any case
    if (pc != null)
        Console.WriteLine($"{pc.Name} is {pc.Ip}");
    computers.Add("10.0.0.5", "reception");     // renames: the IP address is there
    computers.Add("10.0.0.9", "laptop");        // adds
    computers.Remove("printer-01");
    foreach (Computer computer in computers)    // in the file's order
        Console.WriteLine($"{computer.Ip}\t{computer.Name}");
}
return 0;
